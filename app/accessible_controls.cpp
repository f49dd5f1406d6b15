// How a screen reader meets the program's own widget classes: the main window as a window, the relief
// note as text read by what it says, the pictures as pictures.
#include "accessible_controls.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

class AccessibleReliefLabel : public QAccessibleWidget
{
public:
    explicit AccessibleReliefLabel(QWidget* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    // The label's text is read through its property, so that the classes need not be known here: they
    // install this factory themselves.
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->property("text").toString();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* accessibleControl(const QString& className, QObject* object)
{
    if (className == QLatin1String("MainWindow"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("ReliefLabel"))
        return new AccessibleReliefLabel(static_cast<QWidget*>(object));
    if (className == QLatin1String("PictureBox"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

void installAccessibleControls()
{
    static const bool installed = (QAccessible::installFactory(accessibleControl), true);
    Q_UNUSED(installed);
}
