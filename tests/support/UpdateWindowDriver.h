#pragma once
// Drives the update window through its controls' object names, as a user does.
#include "support/NamedChild.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace fabricor::test {

class UpdateWindowDriver {
public:
    explicit UpdateWindowDriver(QWidget* window) : m_window(window) {}

    // The four parts of the device address, E_IP1 .. E_IP4 (part 1 to 4).
    QLineEdit* addressPart(int part) const { return find<QLineEdit>("E_IP" + QString::number(part)); }
    void setAddress(const QString& a, const QString& b, const QString& c, const QString& d) const {
        addressPart(1)->setText(a);
        addressPart(2)->setText(b);
        addressPart(3)->setText(c);
        addressPart(4)->setText(d);
    }
    QStringList address() const {
        return {addressPart(1)->text(), addressPart(2)->text(), addressPart(3)->text(),
                addressPart(4)->text()};
    }
    QComboBox* whatToLoad() const { return find<QComboBox>("CB_Update_Options"); }
    QCheckBox* readBack() const { return find<QCheckBox>("CB_Update_Option_Read_Back"); }
    QPushButton* updateButton() const { return find<QPushButton>("Btn_Update"); }
    QPushButton* cancelButton() const { return find<QPushButton>("Btn_Cancel"); }
    QLabel* result() const { return find<QLabel>("resultLabel"); }
    // Where the configuration puts the device (address, mask, gateway, and where they come from).
    QLabel* target() const { return find<QLabel>("targetLabel"); }
    // Under it, when the device will answer at another address than the one typed.
    QLabel* targetMoves() const { return find<QLabel>("targetMovesLabel"); }
    QLabel* softwareCode() const { return find<QLabel>("L_SW_Code"); }
    QFrame* panel(const char* name) const { return find<QFrame>(name); }

private:
    template <class T> T* find(const QString& name) const { return child<T>(m_window, name); }

    QWidget* m_window;
};

} // namespace fabricor::test
