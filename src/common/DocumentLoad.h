#pragma once
// What reading a document gave, in one shape for every document: the data, whether the file was
// there, and why it was not read completely.
#include <string>

namespace fabricor {

template <class T> struct DocumentLoad {
    // What was read: the defaults where the file is absent, what stood before a problem otherwise.
    T data{};
    bool exists = false; // the file was there
    // The string-table entry of what kept the read from completing; 0 when nothing did, or when the
    // message is the XML loader's own (`error` holds it).
    int problem = 0;
    // Why the document was not read completely, in the current language; empty when it was.
    std::string error{};

    bool complete() const { return error.empty(); }
};

} // namespace fabricor
