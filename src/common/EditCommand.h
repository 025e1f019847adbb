#pragma once
// A change of an editor's data as an object: redo() makes the change on the data it was made for,
// undo() takes it back exactly. Commands are made by the data's owner (the editor core) and run by
// whoever keeps the history; they hold no widgets.
#include <string>

namespace fabricor {

class EditCommand {
public:
    explicit EditCommand(std::string text) : m_text(std::move(text)) {}
    virtual ~EditCommand() = default;
    EditCommand(const EditCommand&) = delete;
    EditCommand& operator=(const EditCommand&) = delete;

    virtual void redo() = 0;
    virtual void undo() = 0;
    // False when running the command would change nothing (it need not be kept).
    virtual bool changes() const = 0;
    // Takes in `next`, run just after this one, so that both are one step (typing in one field);
    // true when it did. The history then drops `next`.
    virtual bool mergeWith(const EditCommand& next) {
        (void)next;
        return false;
    }

    // The name of the step in the history.
    const std::string& text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }
    // The rows the command touches, first .. last (the views repaint them); -1 as last: to the end.
    int firstRow() const { return m_firstRow; }
    int lastRow() const { return m_lastRow; }

protected:
    void setRows(int first, int last) {
        m_firstRow = first;
        m_lastRow = last;
    }

private:
    std::string m_text;
    int m_firstRow = 1;
    int m_lastRow = -1;
};

} // namespace fabricor
