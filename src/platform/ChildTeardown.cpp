#include "platform/ChildTeardown.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace zu {

void DeleteChildWidgetsNow(QWidget* window) {
    // Deleting one child can delete others (a handler, a layout), so each is
    // held by a guarded pointer.
    QList<QPointer<QWidget>> children;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        children << child;
    for (const QPointer<QWidget>& child : children)
        delete child.data();
}

} // namespace zu
