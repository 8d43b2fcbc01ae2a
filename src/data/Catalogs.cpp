#include "data/Catalogs.h"

#include "data/DataLayer.h"
#include "data/QuillmontAccountLookup.h"
#include "shell/core/AppLocalization.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Quillmont {

namespace {

Json::object g_references;

std::string UpperKey(const QString& s) { return Json::ToStd(s.toUpper()); }

QStringList SearchIn(const Json::object& catalog, const QString& prefix)
{
    QStringList out;
    const QString upper = prefix.toUpper();
    for (const auto& kv : catalog) {
        const QString key = Json::ToQString(kv.key());
        if (key.startsWith(upper, Qt::CaseInsensitive)) {
            out << key;
            if (out.size() == 5)
                break;
        }
    }
    return out;
}

// The upper case of s into out when s is plain ASCII; false otherwise.
bool AsciiUpper(std::string_view s, std::string& out)
{
    out.resize(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80)
            return false;
        out[i] = (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : char(c);
    }
    return true;
}


} // namespace

void AccountAddToCatalog(const QString& account, double /*amount*/)
{
    const std::string key = AccountKey(Json::ToStd(account));
    if (key.empty())
        return;
    Json::object& accounts = Accounts();
    if (accounts.find(key) != accounts.end())
        return;
    Json::object entry;
    entry["type"] = 1;
    accounts[key] = std::move(entry);
    DataLayer::SetPersistenceDirty(true);
}

void AccountsCatalogLoad()
{
    // Collect first, then add: the walk stays read-only, so the views into
    // the rows' strings stay valid until the adding starts (a file has a few
    // hundred accounts over many thousand rows: no copy per row).
    std::vector<std::string_view> names;
    std::unordered_set<std::string_view> seen;
    DataLayer::ForEachRow(std::as_const(DataLayer::Persistence()), [&](const Json::object& row) {
        const std::string_view a = Json::ReadStringView(row, "account");
        if (a.empty() || !seen.insert(a).second)
            return;
        names.push_back(a);
    });
    std::vector<QString> texts;
    texts.reserve(names.size());
    for (std::string_view n : names)
        texts.push_back(Json::ToQString(n));
    for (const QString& n : texts)
        AccountAddToCatalog(n, 0);
}

void AccountCleanUnused()
{
    // One pass over the rows counting the upper-cased accounts in use, then
    // one pass over the catalog.
    // Names are compared by their catalog keys (trimmed, upper-cased), so an
    // account a row writes with a blank at its end is still in use.
    std::unordered_map<std::string, int> used;
    DataLayer::ForEachRow(std::as_const(DataLayer::Persistence()), [&](const Json::object& row) {
        const std::string_view a = Json::ReadStringView(row, "account");
        if (!a.empty())
            ++used[AccountKey(a)];
    });
    const std::string adjust = AccountKey(Json::ToStd(AppLocalization::kCashflowAdjustAccount()));
    std::vector<std::string> unused;
    for (const auto& kv : Accounts()) {
        const std::string key = AccountKey(kv.key());
        if (key == adjust)
            continue;
        if (!used.count(key))
            unused.emplace_back(kv.key());
    }
    if (unused.empty())
        return;
    Json::EraseStable(Accounts(), std::unordered_set<std::string>(unused.begin(), unused.end()));
    for (size_t i = 0; i < unused.size(); ++i)
        DataLayer::SetPersistenceDirty(true);
}

// The naming and type rules live in AccountLookup, which the reports use
// over any document; here it answers for the current one.
QString AccountTypeAsName(const QString& account)
{
    return Json::ToQString(AccountLookup(DataLayer::Persistence()).TypeName(Json::ToStd(account)));
}

QString AccountDirectionAsName(const QString& account)
{
    return Json::ToQString(AccountLookup(DataLayer::Persistence()).DirectionName(Json::ToStd(account)));
}

bool AccountIsType(const QString& account, int64_t type)
{
    return AccountLookup(DataLayer::Persistence()).IsType(Json::ToStd(account), type);
}

bool AccountDirectionMatches(double amount, int64_t direction)
{
    if (direction == 2)
        return true;
    if (direction == 0)
        return amount > 0;
    return amount <= 0;
}

QStringList AccountsSearch(const QString& prefix) { return SearchIn(Accounts(), prefix); }

Json::object& References() { return g_references; }

void ReferenceAddToCatalog(const QString& reference)
{
    if (reference.isEmpty())
        return;
    const std::string key = UpperKey(reference);
    if (g_references.find(key) != g_references.end())
        return;
    Json::object rec;
    rec["count"] = 1;
    g_references[key] = std::move(rec);
}

void ReferencesCatalogLoad()
{
    // References are mostly unique per row, so this runs once per row:
    // plain ASCII text (the common case) is upper-cased in place, which is
    // what QString::toUpper does to it; any other text takes the full
    // Unicode route of ReferenceAddToCatalog.
    g_references = Json::object();
    // At most one entry per row: sized once instead of rehashed as it grows.
    std::size_t rows = 0;
    for (const auto& kv : DataLayer::Persistence())
        if (DataLayer::IsTopicKey(kv.key()))
            if (const Json::object* topic = kv.value().if_object())
                rows += topic->size();
    g_references.reserve(rows);
    std::string key;
    DataLayer::ForEachRow(std::as_const(DataLayer::Persistence()), [&](const Json::object& row) {
        const std::string_view r = Json::ReadStringView(row, "reference");
        if (r.empty())
            return;
        if (!AsciiUpper(r, key)) {
            ReferenceAddToCatalog(Json::ToQString(r));
            return;
        }
        if (g_references.find(key) != g_references.end())
            return;
        Json::object rec;
        rec["count"] = 1;
        g_references.emplace(key, std::move(rec));
    });
}

QStringList ReferenceSearch(const QString& prefix) { return SearchIn(g_references, prefix); }

void CatalogsResetForTests() { g_references = Json::object(); }

} // namespace Quillmont
