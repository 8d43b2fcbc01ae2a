// The account catalog ("_accounts" of the document) and the reference
// catalog (memory only), both keyed by the upper-cased name.
#pragma once

#include "data/Json.h"

#include <QString>
#include <QStringList>

namespace Quillmont {

void AccountAddToCatalog(const QString& account, double amount);
void AccountsCatalogLoad();
void AccountCleanUnused();
QString AccountTypeAsName(const QString& account);
QString AccountDirectionAsName(const QString& account);
bool AccountIsType(const QString& account, int64_t type);
bool AccountDirectionMatches(double amount, int64_t direction);
QStringList AccountsSearch(const QString& prefix);

// The reference catalog.
Json::object& References();
void ReferenceAddToCatalog(const QString& reference);
void ReferencesCatalogLoad();
QStringList ReferenceSearch(const QString& prefix);

void CatalogsResetForTests();

} // namespace Quillmont
