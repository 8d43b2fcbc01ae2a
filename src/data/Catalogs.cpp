#include "data/Catalogs.h"

#include "data/DataLayer.h"
#include "data/QuillmontAccountLookup.h"
#include "shell/core/AppLocalization.h"

#include <boost/json/monotonic_resource.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Quillmont {

namespace {

// The reference catalog: built in one go with an entry for nearly every row
// and dropped as a whole, so its entries live in an arena of their own (no
// allocation and no release per entry).
struct ReferenceCatalog {
    ReferenceCatalog()
        : arena(std::make_unique<boost::json::monotonic_resource>()),
          entries(boost::json::storage_ptr(arena.get()))
    {
    }
    ReferenceCatalog(ReferenceCatalog&&) noexcept = default; // the entries keep their arena
    ReferenceCatalog& operator=(ReferenceCatalog&&) = delete;

    std::unique_ptr<boost::json::monotonic_resource> arena;
    Json::object entries; // declared after the arena: destroyed before it
};

std::optional<ReferenceCatalog> g_references;
// The catalog no longer answers for the current document's rows: it is
// gathered again when it is first asked for (opening a file does not wait
// for a catalog that only the reference cell's suggestions read).
bool g_referencesStale = false;

void ReferencesReplace(ReferenceCatalog&& catalog)
{
    g_references.reset();
    g_references.emplace(std::move(catalog));
    g_referencesStale = false;
}

Json::object& ReferenceEntries()
{
    if (g_referencesStale)
        ReferencesCatalogLoad();
    if (!g_references)
        g_references.emplace();
    return g_references->entries;
}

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


void AddReference(Json::object& catalog, const QString& reference)
{
    if (reference.isEmpty())
        return;
    const std::string key = UpperKey(reference);
    if (catalog.find(key) != catalog.end())
        return;
    catalog.emplace(key, 1);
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
    CatalogsLoader loader(0, true, false);
    DataLayer::ForEachRow(std::as_const(DataLayer::Persistence()), [&](const Json::object& row) { loader.AddRow(row); });
    loader.Commit();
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

Json::object& References() { return ReferenceEntries(); }

void ReferenceAddToCatalog(const QString& reference) { AddReference(ReferenceEntries(), reference); }

namespace {

std::size_t RowCount(const Json::object& doc)
{
    std::size_t rows = 0;
    for (const auto& kv : doc)
        if (DataLayer::IsTopicKey(kv.key()))
            if (const Json::object* topic = kv.value().if_object())
                rows += topic->size();
    return rows;
}

} // namespace

void ReferencesCatalogLoad()
{
    const Json::object& doc = DataLayer::Persistence();
    CatalogsLoader loader(RowCount(doc), false, true);
    DataLayer::ForEachRow(doc, [&](const Json::object& row) { loader.AddRow(row); });
    loader.Commit();
}

void CatalogsLoad()
{
    const Json::object& doc = DataLayer::Persistence();
    CatalogsLoader loader(RowCount(doc), true, true);
    DataLayer::ForEachRow(doc, [&](const Json::object& row) { loader.AddRow(row); });
    loader.Commit();
}

struct CatalogsLoader::Gathered {
    bool withAccounts = false;
    bool withReferences = false;
    // Accounts: each text once, in the order of the rows. The views point
    // into the rows and are dropped before the rows may change; a file has
    // a few hundred accounts over many thousand rows, so only those few
    // are copied.
    std::unordered_set<std::string_view> seen;
    std::vector<QString> names;
    // References are mostly unique per row, so the walk adds one nearly
    // every row: plain ASCII text (the common case) is upper-cased in
    // place, which is what QString::toUpper does to it; any other text
    // takes the Unicode route of AddReference.
    ReferenceCatalog references;
    std::string key;
};

CatalogsLoader::CatalogsLoader(std::size_t rows, bool accounts, bool references)
    : m_gathered(std::make_unique<Gathered>())
{
    m_gathered->withAccounts = accounts;
    m_gathered->withReferences = references;
    // At most one entry per row: sized once instead of rehashed as it grows.
    if (references)
        m_gathered->references.entries.reserve(rows);
}

CatalogsLoader::~CatalogsLoader() = default;
CatalogsLoader::CatalogsLoader(CatalogsLoader&&) noexcept = default;
CatalogsLoader& CatalogsLoader::operator=(CatalogsLoader&&) noexcept = default;

void CatalogsLoader::AddRow(const Json::object& row)
{
    Gathered& g = *m_gathered;
    if (g.withAccounts) {
        const std::string_view a = Json::ReadStringView(row, "account");
        if (!a.empty() && g.seen.insert(a).second)
            g.names.push_back(Json::ToQString(a));
    }
    if (g.withReferences) {
        const std::string_view r = Json::ReadStringView(row, "reference");
        if (r.empty())
            return;
        Json::object& catalog = g.references.entries;
        if (!AsciiUpper(r, g.key)) {
            AddReference(catalog, Json::ToQString(r));
            return;
        }
        // One lookup: the entry is made only when the reference is new.
        catalog.emplace(g.key, 1);
    }
}

void CatalogsLoader::WalkEnd() { m_gathered->seen.clear(); }

void CatalogsLoader::Commit()
{
    WalkEnd(); // the rows may change from here on
    Gathered& g = *m_gathered;
    if (g.withAccounts)
        for (const QString& n : g.names)
            AccountAddToCatalog(n, 0);
    if (g.withReferences)
        ReferencesReplace(std::move(g.references));
}

QStringList ReferenceSearch(const QString& prefix) { return SearchIn(ReferenceEntries(), prefix); }

void ReferencesCatalogLoadLater()
{
    g_references.reset();
    g_referencesStale = true;
}

void CatalogsResetForTests() { ReferencesReplace(ReferenceCatalog()); }

} // namespace Quillmont
