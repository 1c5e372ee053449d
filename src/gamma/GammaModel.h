#pragma once
// The gamma editor's model: the live tables, the equation's gammas, the
// manual drawing with its splitters, drawing base and undo copy, and the grid
// editing rules. The window renders this state and forwards its events here;
// it never changes the tables itself.
//
// Threading: UI thread, except `busy`, which the write thread clears.
#include "gamma/GammaTables.h"

#include <atomic>
#include <optional>
#include <string>

namespace zu::gamma {

enum class DragMode { None, X0, X1, Curve, EndPoint };

// What a key pressed in a grid cell does (see GammaModel::gridKey).
struct GridKeyResult {
    bool passKey = false;            // digits and Backspace reach the cell editor
    std::optional<std::string> text; // new cell text ("," "." and friends)
    std::optional<int> store;        // value to store now
};

class GammaModel {
  public:
    GammaModel();

    // --- State (read by the window) ---
    GammaTables tables;                  // live
    GammaTables undo;                    // taken when a drag starts; ESC restores it
    std::array<Table8, kColours> base{}; // drawing base
    std::array<double, kColours> gammas{1.0, 1.0, 1.0};
    std::array<int, kColours> startValues{0, 0, 0};
    std::array<int, kColours> endValues{255, 255, 255};
    int x0 = 85, x1 = 170;
    bool x0Shown = true, x1Shown = true;
    int graphChoice = kAll; // "Select  Color"
    int drawColour = kBlue; // red, green or blue
    bool allPending = false;
    int equationChoice = kAll; // "Select Color" of the equation
    bool manual = false;       // Control Mode "Manual Drawing"
    bool tenBit = false;       // bit mode
    DragMode drag = DragMode::None;
    int segStart = 0, segEnd = 255;
    std::atomic<bool> busy{false};
    // Texts of the graph's labels.
    std::string label6, label7, label8;

    // --- Reset ---
    // The reset done each time the window is shown.
    void InitGammaForm();
    // "Reset to 1.0 gamma".
    void InitialofData();

    // --- Equation ---
    void CalculateGammaDataForEach();
    double equationGamma() const;
    // The scroll bar moved to position (10..400); returns the status text.
    std::string setGammaPosition(int position);
    // "Select Color" of the equation; returns the scroll bar position for it.
    int setEquationChoice(int choice);

    // --- Manual drawing ---
    void setGraphChoice(int choice);
    void setManual(bool on);
    // Shows or hides a splitter (the "X0" / "X1" check boxes).
    void setSplitterShown(int which, bool shown);
    // A splitter line dragged directly: the level is limited to 0..255.
    void moveSplitter(int which, int level);
    // Mouse on the graph at pixel (x, y); value = 255 - y. True when the
    // press started a drag or a move changed the tables.
    bool mouseDown(int x, int y);
    bool mouseMove(int x, int y);
    void mouseUp();
    void FindStartEnd(int x);
    void DrawBezierCurve(int x, int v);
    void GetBezierPoint(int n, int s, int e, double y0, int x, int v, double y2);
    // A key pressed in manual mode with the focus outside the grid.
    void CancelReviceAll(int key);

    // --- Grid ---
    // Largest value of a cell in the current bit mode.
    int gridLimit() const { return tenBit ? 1023 : 255; }
    // The rules for a key pressed in a cell showing cellText.
    GridKeyResult gridKey(const std::string& cellText, char key) const;
    // Stores a value typed or stepped into the cell of colour c, level i,
    // limited to the range of the bit mode.
    void gridStore(int colour, int level, int value);
    // The decimal number of a cell's text (leading digits; none gives 0),
    // limited to the range of the bit mode.
    int gridValue(const std::string& cellText) const;

    // Tables replaced from outside (a read, a loaded file).
    void tablesReplaced();

  private:
    void takeStartEndFromTables();
};

} // namespace zu::gamma
