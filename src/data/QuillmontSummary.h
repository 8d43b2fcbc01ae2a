// The period key shared by the reports, and the cash-flow summary: one
// record per period with, for each topic, the balance carried in, the money
// in and out, the period's balance and a running flow that stacks the
// topics from actual (most certain) to budget (least certain).
#pragma once

#include "data/Json.h"
#include "data/Utils.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace Quillmont {

// ---------------------------------------------------------------- period key

// The period key of a row: "yyyy" at resolution 0, "yyyy-mm" at 1,
// "yyyy-mm-dd" at 2, "" at any other. Each part is the stored value (number
// or numeric text) rounded to a whole number and padded with zeros; a part
// that cannot be read (missing, not a number, out of range) counts as 0.
// Built in a small fixed buffer, no allocation.
class PeriodKey {
public:
    PeriodKey(const Json::object& row, int resolution);
    std::string_view View() const { return std::string_view(buf_, len_); }
    std::string ToString() const { return std::string(buf_, len_); }

private:
    void Append(double value, int width);
    char buf_[72];
    unsigned len_ = 0;
};

QString GetPeriodFromRowAtResolution(const Json::object& row, int resolution);

// ---------------------------------------------------------------- summary

struct SummaryTopic {
    double prev = 0; // running balance before the period
    double in = 0;   // totals of zero or above in the period
    double out = 0;  // totals below zero in the period
    double bal = 0;  // in + out
    double flow = 0; // running balance through the period, stacked over the topics before
    // The same figures as exact sums of the totals they add up (each
    // double above is the one nearest its sum here): what the window shows.
    Utils::MoneySum prevSum, inSum, outSum, balSum, flowSum;
};

struct SummaryRow {
    std::string period;
    SummaryTopic actual;
    SummaryTopic order;
    SummaryTopic prospect;
    SummaryTopic budget;

    // The sums of a topic by name ("actual", "order", "prospect",
    // "budget"); nullptr for another name.
    const SummaryTopic* Topic(std::string_view topic) const;
    QString Period() const { return Json::ToQString(period); }
    // The record as JSON with the keys "period", "actualprev", "actualin",
    // ... "budgetbal", "actualflow", "orderflow", "budgetflow",
    // "prospectflow", in that order.
    Json::object ToJson() const;
};

// The summary of a document at a resolution (0 year, 1 month, 2 day): one
// record per period that holds a non-converted row of any topic, in
// ascending order of the period key compared as text. Totals are summed
// with VAT ("total"); a total that cannot be read counts as 0. Top-level
// keys beginning with "_" and keys that are not one of the four topics are
// skipped. Nothing in the document changes.
std::vector<SummaryRow> Summarize(const Json::object& doc, int resolution);
std::vector<SummaryRow> Summarize(int resolution);

} // namespace Quillmont
