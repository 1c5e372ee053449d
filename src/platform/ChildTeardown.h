#pragma once
// Qt deletes a window's child widgets in ~QWidget, after the window's own
// members are gone; a child that held the focus reports losing it on the
// way out (and hiding it moves the focus to a sibling), which runs the
// window's handlers on released members. A window whose handlers use members
// it owns calls this first in its destructor.

class QWidget;

namespace zu {

// Deletes every direct child widget of window, now.
void DeleteChildWidgetsNow(QWidget* window);

} // namespace zu
