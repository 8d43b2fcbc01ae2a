#include "data/Catalogs.h"

#include "data/DataLayer.h"
#include "data/QuillmontAccountLookup.h"
#include "data/AppLocalization.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Quillmont {

namespace {

// The reference catalog: the upper-cased reference of every row, in the
// order of the rows, one after another in one buffer. It is gathered anew
// at every open from nearly every row and read only by the suggestions of
// the reference cell, so repeats are not looked for while it is gathered:
// the search skips them (the first five distinct references that match, in
// the order they were first met, as a set would give).
struct ReferenceCatalog {
    std::string text;
    std::vector<std::size_t> ends; // where each reference ends in text

    std::size_t Size() const { return ends.size(); }
    std::string_view At(std::size_t i) const
    {
        const std::size_t begin = i ? ends[i - 1] : 0;
        return std::string_view(text).substr(begin, ends[i] - begin);
    }
    void Add(std::string_view upper)
    {
        text.append(upper);
        ends.push_back(text.size());
    }
};

ReferenceCatalog g_references;
// The catalog no longer answers for the current document's rows: it is
// gathered again when it is first asked for (opening a file does not wait
// for a catalog that only the reference cell's suggestions read).
bool g_referencesStale = false;

void ReferencesReplace(ReferenceCatalog&& catalog)
{
    g_references = std::move(catalog);
    g_referencesStale = false;
}

ReferenceCatalog& ReferenceEntries()
{
    if (g_referencesStale)
        ReferencesCatalogLoad();
    return g_references;
}

std::string UpperKey(const QString& s) { return Json::ToStd(s.toUpper()); }

bool IsAscii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Whether an upper-cased key starts with the upper-cased prefix, compared
// without case. Plain ASCII on both sides is compared on bytes, which is
// what the comparison without case gives there; anything else (a letter
// whose case folds onto a plain one, as the Kelvin sign onto k) takes the
// Unicode route.
bool KeyStartsWith(std::string_view key, const QString& upper, std::string_view asciiUpper, bool asciiPrefix)
{
    if (asciiPrefix) {
        if (key.size() < asciiUpper.size())
            return false; // a shorter key: a longer prefix cannot match it in any case
        if (IsAscii(key.substr(0, asciiUpper.size()))) {
            for (std::size_t i = 0; i < asciiUpper.size(); ++i) {
                const char c = key[i];
                if (((c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c) != asciiUpper[i])
                    return false;
            }
            return true;
        }
    }
    return Json::ToQString(key).startsWith(upper, Qt::CaseInsensitive);
}

// The first five keys (each once) that start with prefix, in catalog order.
template <class Keys>
QStringList SearchIn(const Keys& keys, const QString& prefix)
{
    QStringList out;
    const QString upper = prefix.toUpper();
    const std::string asciiUpper = Json::ToStd(upper);
    const bool asciiPrefix = IsAscii(asciiUpper);
    keys([&](std::string_view key) {
        if (!KeyStartsWith(key, upper, asciiUpper, asciiPrefix))
            return true;
        const QString k = Json::ToQString(key);
        if (!out.contains(k))
            out << k;
        return out.size() < 5;
    });
    return out;
}

// Adds the upper case of s to the catalog. Plain ASCII (the common case)
// is upper-cased byte by byte, which is what QString::toUpper does to it;
// any other text takes the Unicode route.
void AddReference(ReferenceCatalog& catalog, std::string_view s)
{
    if (s.empty())
        return;
    std::string& text = catalog.text;
    const std::size_t begin = text.size();
    text.resize(begin + s.size());
    char* out = text.data() + begin;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            text.resize(begin);
            catalog.Add(UpperKey(Json::ToQString(s)));
            return;
        }
        out[i] = (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : char(c);
    }
    catalog.ends.push_back(text.size());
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

QStringList AccountsSearch(const QString& prefix)
{
    const Json::object& accounts = Accounts();
    return SearchIn(
        [&](const auto& visit) {
            for (const auto& kv : accounts)
                if (!visit(std::string_view(kv.key())))
                    return;
        },
        prefix);
}

QStringList References()
{
    const ReferenceCatalog& catalog = ReferenceEntries();
    QStringList out;
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < catalog.Size(); ++i)
        if (seen.insert(catalog.At(i)).second)
            out << Json::ToQString(catalog.At(i));
    return out;
}

void ReferenceAddToCatalog(const QString& reference) { AddReference(ReferenceEntries(), Json::ToStd(reference)); }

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
    ReferenceCatalog references;
};

CatalogsLoader::CatalogsLoader(std::size_t rows, bool accounts, bool references)
    : m_gathered(std::make_unique<Gathered>())
{
    m_gathered->withAccounts = accounts;
    m_gathered->withReferences = references;
    // At most one entry per row: sized once instead of grown on the way.
    if (references)
        m_gathered->references.ends.reserve(rows);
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
        AddReference(g.references, Json::ReadStringView(row, "reference"));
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

QStringList ReferenceSearch(const QString& prefix)
{
    const ReferenceCatalog& catalog = ReferenceEntries();
    return SearchIn(
        [&](const auto& visit) {
            for (std::size_t i = 0; i < catalog.Size(); ++i)
                if (!visit(catalog.At(i)))
                    return;
        },
        prefix);
}

void ReferencesCatalogLoadLater()
{
    g_references = ReferenceCatalog();
    g_referencesStale = true;
}

void CatalogsResetForTests() { ReferencesReplace(ReferenceCatalog()); }

} // namespace Quillmont
