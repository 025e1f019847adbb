#pragma once
// Every window of the program applies its texts from the string table through retranslate; the main
// window's Change_Language calls it on every window in a fixed order.
namespace fabricor {

class LangWindow {
public:
    virtual ~LangWindow() = default;
    // Copies the window's texts from the string table into its controls; reads nothing else.
    virtual void retranslate() = 0;
};

} // namespace fabricor
