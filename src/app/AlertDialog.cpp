#include "app/AlertDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <vector>

namespace lumetra::AlertDialog {

namespace {

// Qt answers Escape and the frame's close with the one reject-role button it finds, which would turn
// "leave me alone" into whatever the last button means (quit without saving, say). Here both dismiss the
// alert without choosing any button, and the caller decides what no answer means.
class Box final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        reject();
    }
};

} // namespace

int run(const AppAlert& alert) {
    Box box(alert.style == AppAlert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
            QStringLiteral("Lumetra"), QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : alert.buttons) {
        // The first button is the answer to Return; the rest keep the order given.
        auto role = buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(title), role));
    }
    if (!buttons.empty())
        box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    // The tray application has no window of its own to come from: bring the alert forward once shown.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return int(i);
    return -1;
}

} // namespace lumetra::AlertDialog
