/*
 * Builds a benchmark document deterministically: one seeded SplitMix64 Rng is the only source of
 * randomness, so equal options make the same draws in the same order. GenerateDocument picks each
 * row's topic from cumulative shares and has MakeRow fill it through a shared Context holding the
 * rng, per-topic running numbers and the id counter; some rows also get a converted father in the
 * topic before. Accounts, templates, config, a sync stamp and the deleted maps follow the rows,
 * and WriteDocumentFile writes the indented text atomically. Reordering any rng call changes every
 * value drawn after it.
 */
#include "Generator.h"

#include "data/Utils.h"
#include "data/AppLocalization.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Bench {

namespace {

// SplitMix64: tiny, fast and the same on every platform and library (the
// standard distributions are not).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next()
    {
        // Each call advances the state by a fixed step and scrambles it with shifts and
        // multiplies; unsigned overflow wraps, which is defined.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    uint64_t Below(uint64_t n) { return n ? Next() % n : 0; }
    // true with the given percentage
    bool Percent(unsigned p) { return Below(100) < p; }
    // 0 <= x < 1
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    // The only state, so the seed fixes the whole sequence.
    uint64_t state_;
};

// Array position is the topic index t used throughout (0 budget .. 3 actual); a converted row's
// father lives at t - 1.
constexpr std::array<const char*, 4> kTopicOrder = {"budget", "prospect", "order", "actual"};

// 22 stems; GenerateDocument adds a numeric suffix once the account count passes them.
const char* const kAccountStems[] = {
    "Rent",        "Salaries",   "Electricity", "Insurance", "Telephone", "Software",  "Consulting",
    "Travel",      "Marketing",  "Fuel",        "Bank fees", "Taxes",     "Supplies",  "Customer",
    "Supplier",    "Licences",   "Maintenance", "Freight",   "Training",  "Hosting",   "Equipment",
    "Subscription"};

const char* const kOwners[] = {"Anna", "Ben", "Chloe", "David", "Eva", "Farid"};

const char* const kWords[] = {"invoice", "sent",    "paid",   "late",     "call",    "back",    "check",
                              "amount",  "partial", "agreed", "contract", "renewal", "quarter", "reminder",
                              "discount", "credit", "note",   "delivery", "project", "phase"};

std::string Pad(uint64_t v, int width)
{
    char buf[32];
    // Zero-padded to the width but never cut: Pad(7, 5) is "00007".
    std::snprintf(buf, sizeof buf, "%0*llu", width, (unsigned long long)v);
    return buf;
}

// "<10 digits>-<16 digits>-0dddd", the shape of the program's ids; unique
// through the running counter in the middle group.
std::string MakeId(Rng& rng, uint64_t counter)
{
    // Seconds in [1500000000, 1800000000), always 10 digits.
    const uint64_t secs = 1500000000ULL + rng.Below(300000000ULL);
    // The counter times 1e8 plus a draw below 1e8, so distinct counters never share this group:
    // counter 3 gives 300000000 .. 399999999.
    const uint64_t frac = counter * 100000000ULL + rng.Below(100000000ULL);
    return Pad(secs, 10) + "-" + Pad(frac, 16) + "-" + Pad(rng.Below(10000), 5);
}

double EpochOf(int year, int month, int day)
{
    using namespace std::chrono;
    // Days since 1970-01-01 times 86400 gives the UTC midnight of the date in seconds.
    const sys_days d = year_month_day{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                      std::chrono::day(unsigned(day))};
    return double(d.time_since_epoch().count()) * 86400.0;
}

int DaysIn(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule; month must be 1 .. 12 for the table lookup.
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

// Rounds to cents: 3.14159 gives 3.14.
double Round2(double x) { return std::round(x * 100.0) / 100.0; }

std::string Sentence(Rng& rng, int words)
{
    std::string s;
    for (int i = 0; i < words; ++i) {
        if (i)
            s.push_back(' ');
        // Words are drawn with replacement; 0 words leaves the string empty and uncapitalised.
        s += kWords[rng.Below(std::size(kWords))];
    }
    if (!s.empty())
        s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// A cash-date field: mostly a number, now and then the digits the grid
// stores when the user typed the value.
Json::value DatePart(Rng& rng, int v)
{
    // About 3 % of fields are stored as digit strings, "2021" rather than 2021.
    if (rng.Percent(3))
        return Json::value(std::to_string(v));
    return Json::value(int64_t(v));
}

// Shared by MakeRow, Add and GenerateDocument; opt is a reference, so the options must outlive it.
// numbers holds one running row number per topic, and made counts every row added, fathers
// included.
struct Context {
    Rng rng;
    const GeneratorOptions& opt;
    std::vector<std::string> accounts;
    std::array<Json::object, 4> topics;
    std::array<int64_t, 4> numbers{};
    uint64_t idCounter = 0;
    std::size_t made = 0;
};

Json::object MakeAction(Rng& rng, double around, bool completed)
{
    Json::object a;
    a["completed"] = completed;
    // Due date 20 days before to 39 days after the given time (Below(60) - 20 spans -20 .. 39),
    // plus a random second of the day.
    a["dueon"] = around + double(int64_t(rng.Below(60)) - 20) * 86400.0 + double(rng.Below(86400));
    a["owner"] = kOwners[rng.Below(std::size(kOwners))];
    a["description"] = Sentence(rng, 2 + int(rng.Below(4)));
    return a;
}

// A fresh row of topic index t (0 budget .. 3 actual).
Json::object MakeRow(Context& c, int t)
{
    Rng& rng = c.rng;
    // A years value of 0 makes Below return 0, so every row falls in firstYear.
    const int year = c.opt.firstYear + int(rng.Below(uint64_t(c.opt.years)));
    const int month = 1 + int(rng.Below(12));
    // The day is drawn within the real month length, so EpochOf always gets a valid date.
    const int day = 1 + int(rng.Below(uint64_t(DaysIn(year, month))));
    const double date = EpochOf(year, month, day) + double(rng.Below(86400));

    Json::object row;
    row.reserve(24);
    // Numbers start at 1 in each topic; fathers take numbers from the same counters.
    row["number"] = ++c.numbers[t];
    row["year"] = DatePart(rng, year);
    row["month"] = DatePart(rng, month);
    row["day"] = DatePart(rng, day);
    // Rows of "actual" are staged 85 % of the time, the other topics 30 %.
    row["stage"] = t == 3 ? rng.Percent(85) : rng.Percent(30);
    row["account"] = rng.Percent(3) ? std::string() : c.accounts[rng.Below(c.accounts.size())];
    // 0 .. 64 gives an invoice reference, 65 .. 89 a PO reference, 90 .. 99 an empty one: 65 / 25
    // / 10 %.
    const unsigned refKind = unsigned(rng.Below(100));
    if (refKind < 65)
        row["reference"] = "INV-" + std::to_string(year) + "-" + Pad(rng.Below(100000), 5);
    else if (refKind < 90)
        row["reference"] = "PO " + std::to_string(100 + rng.Below(400));
    else
        row["reference"] = "";
    row["transactionid"] = rng.Percent(50) ? "TX" + Pad(rng.Below(1000000000ULL), 9) : std::string();
    row["date"] = date;

    // Most rows spend money; amounts spread from tens to tens of thousands.
    const bool out = rng.Percent(62);
    // Log-uniform between 10 and 50000: a Unit of 0.5 gives sqrt(10 * 50000), about 707.
    double magnitude = std::exp(std::log(10.0) + rng.Unit() * (std::log(50000.0) - std::log(10.0)));
    magnitude = rng.Percent(30) ? std::round(magnitude) : Round2(magnitude);
    const double amount = out ? -magnitude : magnitude;
    // 0 appears twice, so 40 % of rows have no VAT.
    static const int kVat[] = {0, 0, 7, 19, 20};
    const int vat = kVat[rng.Below(std::size(kVat))];
    // Half of the whole amounts are stored as integers, so both number kinds occur in "amount".
    if (amount == std::floor(amount) && rng.Percent(50))
        row["amount"] = int64_t(amount);
    else
        row["amount"] = amount;
    row["vat"] = vat;
    // Example: an amount of -100 at 19 % gives a total of -119.
    row["total"] = Round2(amount * (1.0 + vat / 100.0));

    if (rng.Percent(30))
        row["note"] = Sentence(rng, 3 + int(rng.Below(12)));
    if (rng.Percent(25)) {
        Json::array actions;
        const int n = 1 + int(rng.Below(3));
        for (int i = 0; i < n; ++i)
            actions.emplace_back(MakeAction(rng, date, rng.Percent(50)));
        row["actions"] = std::move(actions);
    }
    if (rng.Percent(5)) {
        Json::array files;
        const int n = 1 + int(rng.Below(2));
        for (int i = 0; i < n; ++i)
            files.emplace_back("scans/" + std::to_string(year) + "/doc_" + Pad(rng.Below(1000000), 6) + ".pdf");
        row["attachments"] = std::move(files);
    }
    // 0 .. 79 synced with a stamp and edit and sent/received times, 80 .. 89 a stamp of -1 with an
    // edit time, 90 .. 99 none of these fields.
    const unsigned sync = unsigned(rng.Below(100));
    if (sync < 80) {
        row["_lastSync"] = int64_t(1600000000000LL + int64_t(rng.Below(100000000000ULL)));
        // 864000 seconds is ten days after the row's date.
        row["lastedit"] = date + double(rng.Below(864000));
        if (rng.Percent(50))
            row["receivedon"] = date + double(rng.Below(864000));
        else
            row["senton"] = date + double(rng.Below(864000));
    } else if (sync < 90) {
        row["_lastSync"] = int64_t(-1);
        row["lastedit"] = date + double(rng.Below(864000));
    }
    return row;
}

void Add(Context& c, int t, std::string id, Json::object row)
{
    c.topics[t].emplace(id, std::move(row));
    // Counts every call, which the row loop in GenerateDocument stops on.
    ++c.made;
}

} // namespace

Json::object GenerateDocument(const GeneratorOptions& opt)
{
    // Brace order follows the fields of Context.
    Context c{Rng(opt.seed), opt, {}, {}, {}, 0, 0};
    Rng& rng = c.rng;

    // Accounts: a stem and a qualifier, in the user's mixed case.
    for (int i = 0; i < opt.accounts; ++i) {
        // Indices past the stems wrap and get "100 + i" appended: i = 22 gives "Rent 122", keeping
        // names distinct.
        std::string name = kAccountStems[i % std::size(kAccountStems)];
        if (i >= int(std::size(kAccountStems))) {
            name.push_back(' ');
            name += std::to_string(100 + i);
        }
        c.accounts.push_back(name);
    }
    for (auto& t : c.topics)
        t.reserve(opt.rows / 3 + 16);

    // Shares of the topics: budget 30 %, prospect 15 %, order 15 %, actual 40 %.
    static const unsigned kShare[] = {30, 45, 60, 100};
    // made includes fathers, so the document holds exactly opt.rows rows.
    while (c.made < opt.rows) {
        const unsigned pick = unsigned(rng.Below(100));
        int t = 0;
        // Cumulative thresholds: pick 50 gives t = 2 ("order"), pick 99 gives t = 3.
        while (pick >= kShare[t])
            ++t;
        Json::object row = MakeRow(c, t);
        std::string id = MakeId(rng, ++c.idCounter);
        // Some rows came from a conversion: their father stays, converted,
        // in the topic before.
        if (t > 0 && c.made + 2 <= opt.rows && rng.Percent(12)) {
            const int f = t - 1;
            // The conversion falls up to 30 days before the row's date.
            const double convertedOn = Json::ReadDouble(row, "date", 0) - double(rng.Below(30 * 86400));
            // The father is copied before the system action is added, so it keeps only the row's
            // own actions.
            Json::object father = row;
            father["number"] = ++c.numbers[f];
            father["stage"] = false;
            father["converted"] = true;
            father["childtopic"] = kTopicOrder[t];
            father["childrowid"] = id;
            father["childconvertedon"] = convertedOn;
            const std::string fatherId = MakeId(rng, ++c.idCounter);

            row["stage"] = false;
            row["fathertopic"] = kTopicOrder[f];
            row["fatherrowid"] = fatherId;
            row["fatherconvertedon"] = convertedOn;
            // The row may have no actions yet; the array is created and looked up again to get a
            // pointer into the row.
            Json::array* actions = Json::FindArray(row, "actions");
            if (!actions) {
                row["actions"] = Json::array();
                actions = Json::FindArray(row, "actions");
            }
            Json::object sys;
            sys["completed"] = true;
            sys["dueon"] = convertedOn;
            sys["owner"] = "System";
            sys["description"] = std::string("Converted from ") + kTopicOrder[f];
            sys["system"] = true;
            actions->emplace_back(std::move(sys));
            // The father goes in before its child; both count toward made.
            Add(c, f, fatherId, std::move(father));
        }
        Add(c, t, std::move(id), std::move(row));
    }

    Json::object doc;
    for (int t = 0; t < 4; ++t)
        doc[kTopicOrder[t]] = std::move(c.topics[t]);

    Json::object accounts;
    for (const std::string& a : c.accounts) {
        // Account keys are upper-cased ("Bank fees" becomes "BANK FEES"); templates keep the
        // original spelling.
        std::string key = a;
        for (char& ch : key)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        Json::object entry;
        entry["type"] = int64_t(rng.Below(2));
        entry["direction"] = int64_t(rng.Below(3));
        accounts[key] = std::move(entry);
    }
    Json::object adjust;
    adjust["type"] = 1;
    adjust["direction"] = 2;
    // Assigned last, so this entry replaces a generated one of the same key.
    accounts[Json::ToStd(AppLocalization::kCashflowAdjustAccount())] = std::move(adjust);
    doc["_accounts"] = std::move(accounts);

    Json::array templates;
    // Eight templates with 2 .. 5 elements each, at days 0, 7, 14 and so on.
    for (int i = 0; i < 8; ++i) {
        Json::object tpl;
        tpl["id"] = MakeId(rng, ++c.idCounter);
        tpl["name"] = c.accounts[rng.Below(c.accounts.size())];
        Json::array elements;
        const int n = 2 + int(rng.Below(4));
        for (int e = 0; e < n; ++e) {
            Json::object el;
            el["day"] = int64_t(e * 7);
            el["owner"] = kOwners[rng.Below(std::size(kOwners))];
            el["description"] = Sentence(rng, 3);
            elements.emplace_back(std::move(el));
        }
        tpl["elements"] = std::move(elements);
        templates.emplace_back(std::move(tpl));
    }
    doc["_templates"] = std::move(templates);

    Json::object config;
    config["realm"] = MakeId(rng, ++c.idCounter);
    doc["_config"] = std::move(config);
    doc["_lastSync"] = double(1700000000000LL + int64_t(rng.Below(1000000000ULL)));

    // Rows deleted locally and not yet sent: a few per topic.
    for (const char* t : {"actual", "budget"}) {
        Json::object deleted;
        // 3 + rows / 5000 ids per map: 10000 rows give 5.
        const std::size_t n = 3 + opt.rows / 5000;
        for (std::size_t i = 0; i < n; ++i)
            deleted[MakeId(rng, ++c.idCounter)] = Json::ReadDouble(doc, "_lastSync", -1);
        doc[std::string("_deleted_") + t] = std::move(deleted);
    }
    return doc;
}

int64_t WriteDocumentFile(const QString& path, const Json::object& doc)
{
    const std::string text = Json::WriteIndented(doc);
    // fromRawData wraps text without copying, so text must stay alive through the write.
    if (!Utils::WriteFileAtomically(path, QByteArray::fromRawData(text.data(), qsizetype(text.size()))))
        return -1;
    return int64_t(text.size());
}

} // namespace Bench
