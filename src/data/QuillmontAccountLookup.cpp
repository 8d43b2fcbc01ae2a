/*
 * Applies the account naming rule and caches answers from one document's "_accounts" catalog.
 * Every query goes through Find, which caches by the account text exactly as given, so each
 * distinct text is trimmed, upper-cased and looked up only once. TypeName and DirectionName store
 * an index into names_, whose localized strings are filled on first use and shared by all
 * accounts. Cached entry pointers point into doc's tree, so a lookup holds only while that catalog
 * is unchanged.
 */
#include "data/QuillmontAccountLookup.h"

#include "data/AppLocalization.h"

namespace Quillmont {

QString AccountName(const QString& account) { return account.trimmed(); }

std::string AccountName(std::string_view account)
{
    // Plain ASCII without blanks at its ends (the common case) needs no
    // round trip through QString.
    const bool plain = !account.empty() && static_cast<unsigned char>(account.front()) > ' '
                       && static_cast<unsigned char>(account.back()) > ' '
                       && static_cast<unsigned char>(account.front()) < 0x80
                       && static_cast<unsigned char>(account.back()) < 0x80;
    if (plain || account.empty())
        return std::string(account);
    return Json::ToStd(Json::ToQString(account).trimmed());
}

std::string AccountKey(std::string_view account) { return Json::ToStd(Json::ToQString(account).trimmed().toUpper()); }

AccountLookup::AccountLookup(const Json::object& doc)
    : accounts_(Json::FindObject(doc, "_accounts"))
{
}

AccountLookup::Answer& AccountLookup::Find(std::string_view account)
{
    // Reusing scratch_ avoids building a new key string on every call. "Rent " and "Rent" are
    // cached separately but resolve to the same catalog key.
    scratch_.assign(account);
    auto it = cache_.find(scratch_);
    if (it != cache_.end())
        return it->second;
    Answer a;
    if (accounts_)
        a.entry = Json::FindObject(*accounts_, AccountKey(account));
    // Answers live in unordered_map nodes, so returned references stay valid as later accounts are
    // added.
    return cache_.emplace(scratch_, a).first->second;
}

const Json::object* AccountLookup::Entry(std::string_view account)
{
    return Find(account).entry;
}

bool AccountLookup::IsType(std::string_view account, int64_t type)
{
    // Type 2 matches every account, even one missing from the catalog.
    if (type == 2)
        return true;
    const Json::object* e = Find(account).entry;
    return e && Json::ReadInt(*e, "type", -1) == type;
}

const std::string& AccountLookup::TypeName(std::string_view account)
{
    Answer& a = Find(account);
    if (a.typeName < 0) {
        a.typeName = 0;
        if (a.entry) {
            switch (Json::ReadInt(*a.entry, "type", -1)) {
            case 0: a.typeName = 1; break;
            case 1: a.typeName = 2; break;
            default: break;
            }
        }
    }
    std::string& name = names_[a.typeName];
    if (a.typeName == 1 && name.empty())
        name = Json::ToStd(AppLocalization::kFixed());
    else if (a.typeName == 2 && name.empty())
        name = Json::ToStd(AppLocalization::kVariable());
    return name;
}

int AccountLookup::DirectionCode(std::string_view account)
{
    const Json::object* e = Find(account).entry;
    if (!e)
        return -1;
    switch (Json::ReadInt(*e, "direction", 2)) {
    case 0: return 0;
    case 1: return 1;
    default: return 2;
    }
}

const std::string& AccountLookup::DirectionName(std::string_view account)
{
    Answer& a = Find(account);
    if (a.directionName < 0) {
        // "", Income, Outcome, None by the direction code -1, 0, 1, 2.
        a.directionName = DirectionCode(account) < 0 ? 0 : 3 + DirectionCode(account);
    }
    std::string& name = names_[a.directionName];
    if (name.empty()) {
        switch (a.directionName) {
        case 3: name = Json::ToStd(AppLocalization::kIncome()); break;
        case 4: name = Json::ToStd(AppLocalization::kOutcome()); break;
        case 5: name = Json::ToStd(AppLocalization::kNone()); break;
        default: break;
        }
    }
    return name;
}

} // namespace Quillmont
