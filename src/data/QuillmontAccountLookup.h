// Per-call cache of account-catalog answers for the reports: each distinct
// account text is upper-cased and looked up once, however many rows use it.
// Works on any document's "_accounts" (the reports also run on documents
// that are not the current one).
#pragma once

#include "data/Json.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Quillmont {

// The naming rule of accounts: a name is compared, grouped and stored
// without blanks at either end ("Rent " and "Rent" are one account); the
// catalog keys it upper-cased.
QString AccountName(const QString& account);
std::string AccountName(std::string_view account);
std::string AccountKey(std::string_view account);

class AccountLookup {
public:
    // The catalog of doc ("_accounts"); a document without one has no entries.
    explicit AccountLookup(const Json::object& doc);

    // The catalog entry of an account (its AccountKey), or nullptr.
    const Json::object* Entry(std::string_view account);

    // True for type 2; otherwise the entry exists and its "type" equals type.
    bool IsType(std::string_view account, int64_t type);
    // "Fixed" / "Variable" / "" (unknown type or no entry), localized.
    const std::string& TypeName(std::string_view account);
    // "Income" / "Outcome" / "None" (other or absent direction), "" for no
    // entry, localized.
    const std::string& DirectionName(std::string_view account);
    // The account's direction as DirectionName reads it: 0 income,
    // 1 outcome, 2 none (other or absent direction), -1 no entry.
    int DirectionCode(std::string_view account);

private:
    struct Answer {
        const Json::object* entry = nullptr;
        int typeName = -1;      // index into names_, -1 not computed yet
        int directionName = -1; // index into names_
    };
    Answer& Find(std::string_view account);

    const Json::object* accounts_ = nullptr;
    std::unordered_map<std::string, Answer> cache_;
    std::string scratch_;
    // "", Fixed, Variable, Income, Outcome, None (UTF-8)
    std::string names_[6];
};

} // namespace Quillmont
