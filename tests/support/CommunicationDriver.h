#pragma once
// Drives the communication window as a user does, through its controls' object names: types into a
// line edit, chooses an item of a list, clicks a check box or a button, and reads what a control
// shows. Nothing here reaches behind the window's controls.
#include "gui/CollapsiblePanelGroup.h"
#include "support/NamedChild.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace fabricor::test {

class CommunicationDriver {
public:
    explicit CommunicationDriver(QWidget& window) : m_window(window) {}

    // The control named `name` (the test ends when there is none of that kind).
    template <class T = QWidget> T* find(const QString& name) const { return child<T>(m_window, name); }
    QLineEdit* edit(const QString& name) const { return find<QLineEdit>(name); }
    QComboBox* pick(const QString& name) const { return find<QComboBox>(name); }
    QCheckBox* check(const QString& name) const { return find<QCheckBox>(name); }
    CollapsiblePanel* panel(const QString& name) const { return find<CollapsiblePanel>(name); }
    CollapsiblePanelGroup* panels() const {
        return find<CollapsiblePanelGroup>(QStringLiteral("panelGroup"));
    }

    // Selects the edit's text and types `keys` over it, one key at a time.
    void type(const QString& name, const QString& keys) const {
        QLineEdit* target = edit(name);
        target->selectAll();
        QTest::keyClicks(target, keys);
    }
    // Chooses the list item `item`, as picking it from the open list does.
    void choose(const QString& name, const QString& item) const {
        QComboBox* box = pick(name);
        const int index = box->findText(item);
        ASSERT_GE(index, 0) << item.toStdString() << " is not offered by " << name.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Clicks a check box or a button.
    void click(const QString& name) const { find<QAbstractButton>(name)->click(); }

    // What a line edit or a list shows.
    QString text(const QString& name) const {
        if (auto* box = m_window.findChild<QComboBox*>(name)) {
            return box->currentText();
        }
        return edit(name)->text();
    }
    bool checked(const QString& name) const { return check(name)->isChecked(); }
    // The four octet edits `prefix`1 .. `prefix`4.
    QStringList octets(const QString& prefix) const {
        QStringList texts;
        for (int i = 1; i <= 4; ++i) {
            texts << text(prefix + QString::number(i));
        }
        return texts;
    }

private:
    QWidget& m_window;
};

} // namespace fabricor::test
