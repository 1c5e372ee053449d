/*
 * Turns mouse, key and scroll bar input into changes of the live tables. A press on the graph
 * picks a splitter, an end point or a stretch of curve; for the last two it also copies the tables
 * to the drawing base and the undo copy. Moves then redraw the segment as a quadratic Bezier curve
 * whose ends come from the base and the start and end values, so repeated moves do not pile up.
 * While busy is set, presses, moves, grid stores and Esc change nothing.
 */
#include "gamma/GammaModel.h"

#include "board/Numbers.h"

#include <algorithm>
#include <cstdlib>

namespace zu::gamma {

namespace {
constexpr int kEsc = 27;
constexpr int kSplitterReach = 9; // a press this close to a splitter grabs it
constexpr int kCurveReach = 30;   // a press this close to the curve grabs it
} // namespace

GammaModel::GammaModel() {
    InitGammaForm();
}

void GammaModel::InitGammaForm() {
    busy.store(false);
    x0 = 85;
    x1 = 170;
    startValues = {0, 0, 0};
    endValues = {255, 255, 255};
    graphChoice = kAll;
    drawColour = kBlue;
    drag = DragMode::None;
    InitialofData();
}

void GammaModel::InitialofData() {
    equationChoice = kAll;
    gammas = {1.0, 1.0, 1.0};
    CalculateGammaDataForEach();
    // The three tables have just been computed with the same gamma and are equal, so a drag on
    // "All" has nothing to copy first.
    allPending = false;
    for (int c = 0; c < kColours; ++c)
        base[c] = tables.t8[c];
    undo = tables;
    startValues = {0, 0, 0};
    endValues = {255, 255, 255};
}

double GammaModel::equationGamma() const {
    // kAll is 3, one past the last element of gammas, so blue's slot stands for all three.
    return gammas[equationChoice == kAll ? kBlue : equationChoice];
}

void GammaModel::CalculateGammaDataForEach() {
    ApplyGamma(tables, equationChoice, equationGamma());
}

std::string GammaModel::setGammaPosition(int position) {
    // The lower limit keeps 1 / gamma finite: position 10 is gamma 0.1, position 220 is 2.2.
    position = std::clamp(position, 10, 400);
    const double g = position * 0.01;
    gammas[equationChoice == kAll ? kBlue : equationChoice] = g;
    CalculateGammaDataForEach();
    return GammaStatusText(g);
}

int GammaModel::setEquationChoice(int choice) {
    equationChoice = std::clamp(choice, 0, 3);
    // A hair above the product, so that 0.29 gives 29 and not 28.
    return static_cast<int>(equationGamma() * 100 + 1e-6);
}

void GammaModel::setGraphChoice(int choice) {
    graphChoice = std::clamp(choice, 0, 3);
    drawColour = graphChoice == kAll ? kBlue : graphChoice;
    // Choosing "All" changes no table yet; the copy from blue waits for the first curve move.
    allPending = graphChoice == kAll;
}

void GammaModel::setManual(bool on) {
    manual = on;
    drag = DragMode::None;
    if (!on) {
        label6.clear();
        label7.clear();
        label8.clear();
    }
}

void GammaModel::setSplitterShown(int which, bool shown) {
    if (which == 0) {
        x0Shown = shown;
        // A splitter shown again on the wrong side goes 10 levels beside the other one: with x1 at
        // 170, an x0 of 200 becomes 160.
        if (shown && !(x0 < x1))
            x0 = std::max(x1 - 10, 0);
    } else {
        x1Shown = shown;
        if (shown && x1 < x0)
            x1 = std::min(x0 + 10, 255);
    }
}

// The splitters may cross here; FindStartEnd puts them in order when both are shown.
void GammaModel::moveSplitter(int which, int level) {
    level = std::clamp(level, 0, 255);
    (which == 0 ? x0 : x1) = level;
    label6 = "X0:" + std::to_string(x0) + " X1:" + std::to_string(x1);
}

bool GammaModel::mouseDown(int x, int y) {
    if (!manual || busy.load() || x < 0 || x > 255 || y < 0 || y > 255)
        return false;
    const int v = 255 - y;
    label8.clear();
    // Splitters are tried before the curve, and X0 before X1, so X0 wins where both are in reach.
    if (std::abs(x0 - x) <= kSplitterReach) {
        drag = DragMode::X0;
    } else if (std::abs(x1 - x) <= kSplitterReach) {
        drag = DragMode::X1;
    } else if (std::abs(tables.t8[drawColour][x] - v) > kCurveReach) {
        return false;
    } else {
        drag = (x < 6 || x >= 250) ? DragMode::EndPoint : DragMode::Curve;
        FindStartEnd(x);
        for (int c = 0; c < kColours; ++c)
            base[c] = tables.t8[c];
        // Taken before the first move changes anything, so Esc can bring back the state at the
        // press. A splitter drag leaves the undo copy as it was.
        undo = tables;
        return true;
    }
    label6 = "X0:" + std::to_string(x0) + " X1:" + std::to_string(x1);
    return true;
}

bool GammaModel::mouseMove(int x, int y) {
    // A move off the graph is ignored but does not end the drag, which goes on when the mouse
    // returns.
    if (drag == DragMode::None || busy.load() || x < 0 || x > 255 || y < 0 || y > 255)
        return false;
    const int v = 255 - y;
    label6 = "x:" + std::to_string(x) + " y:" + std::to_string(v);
    switch (drag) {
    case DragMode::X0:
    case DragMode::X1:
        moveSplitter(drag == DragMode::X0 ? 0 : 1, x);
        return true;
    case DragMode::EndPoint: {
        // The end point at `at` takes v for the colours drawn on, and the
        // segment reaches it.
        const bool all = graphChoice == kAll;
        // The control point is put on the end point itself, which makes the Bezier a straight line
        // from there to the segment's other end.
        const auto moveEnd = [&](int& segBound, int at, std::array<int, kColours>& values) {
            segBound = at;
            for (int c = 0; c < kColours; ++c)
                if (all || c == drawColour)
                    values[c] = v;
            DrawBezierCurve(at, v);
            return true;
        };
        // These zones are wider than the ones that start the drag (0..5 and 250..255), so the
        // mouse may drift a little sideways.
        if (x <= 9)
            return moveEnd(segStart, 0, startValues);
        if (x >= 246)
            return moveEnd(segEnd, 255, endValues);
        return false;
    }
    case DragMode::Curve:
        // Keeping the control point inside the segment makes the curve run one way in x, so it
        // yields one value per level.
        if (x < segStart || x > segEnd)
            return false;
        if (allPending) {
            // "All" keeps the three tables equal: they start from blue.
            for (int c : {kRed, kGreen}) {
                tables.t8[c] = tables.t8[kBlue];
                tables.t10[c] = tables.t10[kBlue];
                base[c] = base[kBlue];
            }
            // Must follow the copy: GetBezierPoint writes the ends of all three colours from these
            // values and would otherwise put the old red and green ends back.
            takeStartEndFromTables();
            allPending = false;
        }
        DrawBezierCurve(x, v);
        return true;
    case DragMode::None:
        break;
    }
    return false;
}

void GammaModel::mouseUp() {
    if (drag == DragMode::None)
        return;
    drag = DragMode::None;
    if (graphChoice == kAll) {
        for (int c = 0; c < kColours; ++c)
            base[c] = tables.t8[c];
    } else {
        base[drawColour] = tables.t8[drawColour];
    }
}

// A hidden splitter counts as the edge of the graph. With splitters at 85 and 170, level 100 gives
// the segment 85..170, and level 170 already belongs to 170..255.
void GammaModel::FindStartEnd(int x) {
    int left = x0Shown ? x0 : 0;
    int right = x1Shown ? x1 : 255;
    if (x0Shown && x1Shown && x1 < x0)
        std::swap(left, right);
    if (x < left) {
        segStart = 0;
        segEnd = left;
    } else if (x < right) {
        segStart = left;
        segEnd = right;
    } else {
        segStart = right;
        segEnd = 255;
    }
}

void GammaModel::DrawBezierCurve(int x, int v) {
    const int s = std::max(segStart, 0);
    const int e = std::min(segEnd, 255);
    const double y0 = s == 0 ? startValues[drawColour] : base[drawColour][s];
    const double y2 = e == 255 ? endValues[drawColour] : base[drawColour][e];
    label7 = "S:" + std::to_string(s) + " E:" + std::to_string(e);
    // A segment can be one level wide, as 255..255 is for a press at 255 with the right splitter
    // hidden; n = 0 would then divide by zero in the step.
    int n = std::abs(e - s);
    if (n == 0)
        n = 1;
    GetBezierPoint(n, s, e, y0, x, v, y2);
}

void GammaModel::GetBezierPoint(int n, int s, int e, double y0, int x, int v, double y2) {
    const bool all = graphChoice == kAll;
    // The curve starts at e for t = 0 and ends at s for t = 1. With x inside the segment, px moves
    // at most about one level per step of 1 / (2n), so no level is skipped.
    const double step = 1.0 / (2.0 * n);
    int previous = e;
    double sum = 0;
    int count = 0;
    // Counted steps rather than an accumulated t, so the walk always ends at t = 1.
    for (int k = 0; k <= 2 * n; ++k) {
        const double t = k * step;
        const double u = 1 - t;
        const double px = t * t * s + 2 * t * u * x + u * u * e;
        const double py = t * t * y0 + 2 * t * u * v + u * u * y2;
        const int level = static_cast<int>(px + 0.5);
        if (level == previous) {
            sum += py;
            ++count;
            continue;
        }
        // A level is written once the walk leaves it, as the mean of its samples: a mean of 100.3
        // gives 100 in 8 bits and 401 in 10 bits. The last level, s, is never left and so keeps
        // its entry, except level 0, which is set below.
        if (count > 0 && previous >= 0 && previous <= 255) {
            const double a = sum / count;
            const int v8 = std::clamp(static_cast<int>(a + 0.5), 0, 255);
            const int v10 = std::clamp(static_cast<int>(4 * a + 0.5), 0, 1023);
            for (int c = 0; c < kColours; ++c) {
                if (!all && c != drawColour)
                    continue;
                tables.t8[c][previous] = static_cast<std::uint8_t>(v8);
                tables.t10[c][previous] = v10;
            }
        }
        previous = level;
        sum = py;
        count = 1;
    }
    // The ends of all three colours are rewritten, drawn on or not. A 10-bit end is four times the
    // 8-bit one, so 255 gives 1020, not 1023.
    for (int c = 0; c < kColours; ++c) {
        tables.t8[c][0] = static_cast<std::uint8_t>(std::clamp(startValues[c], 0, 255));
        tables.t8[c][255] = static_cast<std::uint8_t>(std::clamp(endValues[c], 0, 255));
        tables.t10[c][0] = tables.t8[c][0] * 4;
        tables.t10[c][255] = tables.t8[c][255] * 4;
    }
}

void GammaModel::CancelReviceAll(int key) {
    if (!manual || busy.load())
        return;
    // Esc restores the undo copy without using it up. Other keys only bring the start and end
    // values in line with the tables.
    if (key == kEsc) {
        tables = undo;
        for (int c = 0; c < kColours; ++c)
            base[c] = undo.t8[c];
    }
    takeStartEndFromTables();
}

void GammaModel::takeStartEndFromTables() {
    for (int c = 0; c < kColours; ++c) {
        startValues[c] = tables.t8[c][0];
        endValues[c] = tables.t8[c][255];
    }
}

int GammaModel::gridValue(const std::string& cellText) const {
    // The cell's number before the key's own character; a cell without one
    // (empty, or text typed over it) counts as 0, as the key rules say.
    const IntegerPolicy policy{.skipBlanks = true,
                               .wholeToken = false,
                               .overflow = Overflow::Saturate,
                               .max = gridLimit()};
    return static_cast<int>(ReadInteger(cellText, policy).value_or(0));
}

GridKeyResult GammaModel::gridKey(const std::string& cellText, char key) const {
    GridKeyResult r;
    const int n = gridValue(cellText);
    if (key == ',' || key == '<') {
        const int m = std::max(n - 1, 0);
        r.text = std::to_string(m);
        r.store = m;
    } else if (key == '.' || key == '>') {
        // Stepping up wraps from the limit to 0 (255 or 1023), while stepping down stops at 0.
        const int m = n >= gridLimit() ? 0 : n + 1;
        r.text = std::to_string(m);
        r.store = m;
    } else if (key == '\r' || key == '\n') {
        r.store = n;
    } else if ((key >= '0' && key <= '9') || key == '\b') {
        r.passKey = true;
    }
    return r;
}

void GammaModel::gridStore(int colour, int level, int value) {
    if (busy.load() || colour < 0 || colour >= kColours || level < 0 || level >= kLevels)
        return;
    value = std::clamp(value, 0, gridLimit());
    // In 10-bit mode the edit goes to the 10-bit table the grid shows, and the
    // 8-bit table follows as a read-back does (value / 4).
    const int v8 = tenBit ? value / 4 : value;
    tables.t8[colour][level] = static_cast<std::uint8_t>(v8);
    // The undo copy takes the edit too, so a later Esc does not revert a grid entry.
    undo.t8[colour][level] = static_cast<std::uint8_t>(v8);
    if (tenBit) {
        tables.t10[colour][level] = value;
        undo.t10[colour][level] = value;
    }
    // Without this the next drag would write the old end value back over the edit.
    if (level == 0)
        startValues[colour] = v8;
    if (level == 255)
        endValues[colour] = v8;
}

void GammaModel::tablesReplaced() {
    for (int c = 0; c < kColours; ++c)
        base[c] = tables.t8[c];
    // The caller fills the tables first; from here on Esc returns to the new tables, not to the
    // ones they replaced.
    undo = tables;
    takeStartEndFromTables();
}

} // namespace zu::gamma
