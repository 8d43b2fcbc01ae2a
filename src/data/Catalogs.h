// The account catalog ("_accounts" of the document) and the reference
// catalog (memory only), both keyed by the upper-cased name.
#pragma once

#include "data/Json.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>

namespace Quillmont {

void AccountAddToCatalog(const QString& account, double amount);
void AccountsCatalogLoad();
void AccountCleanUnused();
QString AccountTypeAsName(const QString& account);
QString AccountDirectionAsName(const QString& account);
bool AccountIsType(const QString& account, int64_t type);
bool AccountDirectionMatches(double amount, int64_t direction);
QStringList AccountsSearch(const QString& prefix);

// The reference catalog (memory only, never written to a file): each
// upper-cased reference the rows use, once, in the order first met.
QStringList References();
void ReferenceAddToCatalog(const QString& reference);
void ReferencesCatalogLoad();
// The reference catalog is gathered from the current document's rows when
// it is next asked for.
void ReferencesCatalogLoadLater();
QStringList ReferenceSearch(const QString& prefix);

// Both catalogs from the rows of the current document in one walk.
void CatalogsLoad();

// The catalogs gathered from rows given one at a time, for a walk over the
// rows that does other work as well (opening a file); what the loads above
// do. The rows given must stay as they are until the walk ends (WalkEnd or
// Commit).
class CatalogsLoader {
public:
    // rows: how many rows the walk gives at most; accounts / references:
    // which catalogs are gathered.
    CatalogsLoader(std::size_t rows, bool accounts, bool references);
    ~CatalogsLoader();
    CatalogsLoader(CatalogsLoader&&) noexcept;
    CatalogsLoader& operator=(CatalogsLoader&&) noexcept;

    void AddRow(const Json::object& row);
    // When the last row was given: drops what points into the rows, so the
    // rows may change or go before Commit.
    void WalkEnd();
    // Once, when the walk is over and the rows are the current document's:
    // adds the accounts the catalog lacks (each marks the document changed)
    // and makes the references gathered the reference catalog.
    void Commit();

private:
    struct Gathered;
    std::unique_ptr<Gathered> m_gathered;
};

void CatalogsResetForTests();

} // namespace Quillmont
