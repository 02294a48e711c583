/*
 * Sweeps the range table along the years axis and reports gaps, overlaps, shared bounds and
 * inverted ranges. collectBounds filters the table and gathers the sorted year bounds; run then
 * visits the strips between neighbouring bounds, updating the active set before walkStrip goes
 * through it in smlv order. Ranges that meet at a year bound are compared by touchingAt. Findings
 * gather in out_, and stripFinding widens one from the previous strip through the index kept in
 * open_, so out_ may only grow until the final sort. A Sweep serves a single run, since its lists
 * are not reset.
 */
#include "CoverageCheck.h"
#include <QHash>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace ranges {

namespace {

using Kind = CoverageFinding::Kind;

// What identifies a finding of one strip, so that the same finding in the
// next strip widens it instead of starting another.
struct StripKey
{
    // The years are left out because they are what grows. Here from and to are smlv bounds, and a
    // and b are both -1 for a gap.
    Kind kind;
    double from;
    double to;
    int a;
    int b;
    friend bool operator==(const StripKey&, const StripKey&) = default;
};

size_t qHash(const StripKey& k, size_t seed = 0) { return qHashMulti(seed, int(k.kind), k.from, k.to, k.a, k.b); }

class Sweep
{
public:
    Sweep(const QList<IndemnityRange>& table, BoundConvention convention) : table_(table), convention_(convention) {}

    QList<CoverageFinding> run();

private:
    void collectBounds();
    void walkStrip(double x0, double x1);
    void touchingAt(double x, const std::vector<int>& ending, const std::vector<int>& starting);
    void stripFinding(Kind kind, double y0, double y1, int a, int b, double x0, double x1);
    void add(Kind kind, Interval years, Interval smlv, int a, int b);
    Kind meetingKind(int a, int b) const;

    const QList<IndemnityRange>& table_;
    BoundConvention convention_;
    // Table indexes of the ranges that take part in the sweep, without the inverted ones and those
    // that have no area.
    std::vector<int> valid_;
    std::vector<double> xs_;
    double yMin_ = 0, yMax_ = 0;
    // Ranges crossing the current strip, in smlv order.
    std::set<std::tuple<double, double, int>> active_;
    // Both map a finding to its index in out_: open_ for the previous strip, nextOpen_ for the one
    // being walked.
    QHash<StripKey, qsizetype> open_, nextOpen_;
    QList<CoverageFinding> out_;
};

void Sweep::collectBounds()
{
    // Starting from 0 keeps the origin inside the swept area: if the lowest year bound is 2, the
    // strip from 0 to 2 is still walked and reported as a gap.
    double xMin = 0, xMax = 0;
    for (int i = 0; i < table_.size(); ++i) {
        const IndemnityRange& r = table_[i];
        if (r.inverted()) {
            out_.append({Kind::InvertedBounds, r.years, r.smlv, {i}});
            continue;
        }
        // A range without area covers nothing under either convention.
        if (r.years.from == r.years.to || r.smlv.from == r.smlv.to)
            continue;
        valid_.push_back(i);
        xMin = std::min(xMin, r.years.from);
        xMax = std::max(xMax, r.years.to);
        yMin_ = std::min(yMin_, r.smlv.from);
        yMax_ = std::max(yMax_, r.smlv.to);
        xs_.push_back(r.years.from);
        xs_.push_back(r.years.to);
    }
    xs_.push_back(xMin);
    xs_.push_back(xMax);
    std::sort(xs_.begin(), xs_.end());
    xs_.erase(std::unique(xs_.begin(), xs_.end()), xs_.end());
}

QList<CoverageFinding> Sweep::run()
{
    collectBounds();
    // Without a valid range there is no extent to sweep, so an empty table yields no gap at all.
    if (valid_.empty())
        return out_;
    std::map<double, std::vector<int>> starts, ends;
    for (int i : valid_) {
        starts[table_[i].years.from].push_back(i);
        ends[table_[i].years.to].push_back(i);
    }
    static const std::vector<int> none;
    // The last bound opens no strip and needs no visit, because a range with area cannot start
    // there.
    for (size_t j = 0; j + 1 < xs_.size(); ++j) {
        const double x = xs_[j];
        const auto e = ends.find(x);
        const auto s = starts.find(x);
        // Ending ranges leave before starting ones enter, so two that only meet at x are never
        // active together and are left to touchingAt.
        if (e != ends.end())
            for (int i : e->second)
                active_.erase({table_[i].smlv.from, table_[i].smlv.to, i});
        if (e != ends.end() && s != starts.end())
            touchingAt(x, e->second, s->second);
        if (s != starts.end())
            for (int i : s->second)
                active_.insert({table_[i].smlv.from, table_[i].smlv.to, i});
        walkStrip(x, xs_[j + 1]);
        // A finding not seen in this strip drops out here; if it returns later, it starts a new
        // entry.
        open_.swap(nextOpen_);
        nextOpen_.clear();
    }
    // Sorting moves the entries and invalidates the indexes in open_, so it must come after the
    // last strip.
    std::stable_sort(out_.begin(), out_.end(), [](const CoverageFinding& a, const CoverageFinding& b) {
        return std::tie(a.years.from, a.smlv.from, a.kind) < std::tie(b.years.from, b.smlv.from, b.kind);
    });
    return out_;
}

Kind Sweep::meetingKind(int a, int b) const
{
    // Both conventions let the neighbours meet; only "both included" lets
    // them share the bound, which is then covered twice.
    if (convention_ == BoundConvention::BothIncluded && table_[a].dateRule == table_[b].dateRule)
        return Kind::Overlap;
    return Kind::SharedBoundary;
}

void Sweep::walkStrip(double x0, double x1)
{
    // The highest smlv covered so far. With no active range it stays at yMin_, and the whole
    // height becomes one gap.
    double covered = yMin_;
    // Ranges whose smlv interval reaches up to the one being walked.
    std::vector<int> reaching;
    for (const auto& [from, to, i] : active_) {
        if (from > covered)
            stripFinding(Kind::Gap, covered, from, -1, -1, x0, x1);
        covered = std::max(covered, to);
        const double start = from;   // clang 14 cannot capture a structured binding
        // The comparison is strict so that a range ending exactly at start stays and the meeting
        // is seen. Ranges 0 to 5 and 5 to 10 give a finding at 5; 0 to 6 and 4 to 10 give an
        // overlap from 4 to 6, if their date rules agree.
        std::erase_if(reaching, [&](int a) { return table_[a].smlv.to < start; });
        for (int a : reaching) {
            const double aTo = table_[a].smlv.to;
            if (aTo == from)
                stripFinding(meetingKind(a, i), from, from, a, i, x0, x1);
            else if (table_[a].dateRule == table_[i].dateRule)
                stripFinding(Kind::Overlap, from, std::min(aTo, to), a, i, x0, x1);
        }
        reaching.push_back(i);
    }
    if (covered < yMax_)
        stripFinding(Kind::Gap, covered, yMax_, -1, -1, x0, x1);
}

// Ranges that end at x against those that begin there: where their smlv
// intervals share a stretch, the two meet along the line years = x.
void Sweep::touchingAt(double x, const std::vector<int>& ending, const std::vector<int>& starting)
{
    auto bySmlv = [&](int a, int b) { return table_[a].smlv.from < table_[b].smlv.from; };
    std::vector<int> e = ending, s = starting;
    std::sort(e.begin(), e.end(), bySmlv);
    std::sort(s.begin(), s.end(), bySmlv);
    size_t first = 0;
    for (int b : s) {
        const Interval& sb = table_[b].smlv;
        // The starting ranges come in ascending order, so an ending range skipped here lies below
        // the later ones too.
        while (first < e.size() && table_[e[first]].smlv.to <= sb.from)
            ++first;
        for (size_t k = first; k < e.size() && table_[e[k]].smlv.from < sb.to; ++k) {
            const Interval& sa = table_[e[k]].smlv;
            // Ranges that touch only at a corner give lo equal to hi and are not reported.
            const double lo = std::max(sa.from, sb.from), hi = std::min(sa.to, sb.to);
            if (lo < hi)
                add(meetingKind(e[k], b), {x, x}, {lo, hi}, e[k], b);
        }
    }
}

void Sweep::stripFinding(Kind kind, double y0, double y1, int a, int b, double x0, double x1)
{
    const StripKey key{kind, y0, y1, std::min(a, b), std::max(a, b)};
    const auto it = open_.constFind(key);
    // A gap found in strip 0 to 2 and again in strip 2 to 5 becomes one finding from 0 to 5. The
    // key compares bounds exactly, which works because they are copied from the table and not
    // computed.
    if (it != open_.cend() && out_[*it].years.to == x0) {
        out_[*it].years.to = x1;
        nextOpen_.insert(key, *it);
        return;
    }
    add(kind, {x0, x1}, {y0, y1}, a, b);
    nextOpen_.insert(key, out_.size() - 1);
}

void Sweep::add(Kind kind, Interval years, Interval smlv, int a, int b)
{
    CoverageFinding f{kind, years, smlv, {}};
    if (a >= 0)
        f.ranges = {std::min(a, b), std::max(a, b)};
    out_.append(f);
}

}   // namespace

QList<CoverageFinding> checkCoverage(const QList<IndemnityRange>& table, BoundConvention convention)
{
    return Sweep(table, convention).run();
}

bool isFault(const CoverageFinding& f) { return f.kind != CoverageFinding::Kind::SharedBoundary; }

bool hasFaults(const QList<CoverageFinding>& findings)
{
    return std::any_of(findings.begin(), findings.end(), isFault);
}

}   // namespace ranges
