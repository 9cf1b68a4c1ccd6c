#pragma once
// The X clipboard behind the general pasteboard, and the selected text
// behind a middle click. A thread of its own holds a display connection,
// owns the CLIPBOARD selection while this process has the latest copy (and
// PRIMARY while its text is the latest selected) and answers other
// programs' requests from a snapshot of the data; reads of another
// program's selections wait (with a bound) for its answer on the calling
// thread. Data too large for one request travels in pieces (INCR), both
// ways, as X programs hand large texts and file lists over.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace pasteboard::x11 {

using Bytes = std::vector<std::uint8_t>;
using Entries = std::vector<std::pair<std::string, Bytes>>; // pasteboard type, data

// Opens a display as XOpenDisplay does (a null name: $DISPLAY's), asking
// again for a while when the server turns the connection away because its
// queue of new clients is full, as a busy server does. Null without X
// support in this build.
_XDisplay* openDisplay(char const* name);

// A protocol error (a request about a window another program has just
// destroyed, as happens in drags and selections between programs) does
// not end the program: the request fails and the error is noted on
// standard error as a warning. From the first `openDisplay` on, for every
// connection of the process. A connection lost to a server that went
// still ends the program, saying so on standard error first.
//
// Requests that may meet such errors run in an `ErrorStretch`: their
// errors are taken quietly, and `failed` says whether one came.
class ErrorStretch {
public:
    explicit ErrorStretch(_XDisplay* display);
    // Waits for the server's answers to the stretch's requests.
    ~ErrorStretch();
    ErrorStretch(ErrorStretch const&) = delete;
    ErrorStretch& operator=(ErrorStretch const&) = delete;
    // Whether a request made on this connection since the stretch began
    // failed; waits for the server's answers to them first.
    bool failed();
    // For the error handler: whether an error of this connection, of the
    // request with this serial, belongs to an open stretch of this thread
    // (which then has failed).
    static bool take(_XDisplay* display, unsigned long serial);

private:
    // Unused in a build without X support.
    [[maybe_unused]] _XDisplay* display_;
    [[maybe_unused]] unsigned long first_; // the serial of the stretch's first request
    bool failed_ = false;
    [[maybe_unused]] ErrorStretch* outer_;
};

// What another program gives for a conversion of a selection into a
// property of a window of ours (which selects PropertyChangeMask): the
// whole data in the property, or INCR there and then the data in pieces,
// each a new value of the property that is read and deleted to ask for
// the next, up to an empty one. Whoever reads the connection's events
// feeds it the window's: the clipboard's reader waits through them, a
// drop from another program takes them as its loop sees them. What takes
// too long between pieces is for the caller to give up on.
class Incoming {
public:
    enum class State { Pieces, Done, Failed };
    Incoming(_XDisplay* display, unsigned long window, unsigned long property);
    // The owner's answer named the property: it is read (and deleted,
    // which asks for the first piece when it announced pieces).
    State answered();
    // A PropertyNotify of the window (its atom and state): a new value of
    // the property is the next piece, or the empty end.
    State changed(unsigned long atom, int state);
    State state() const { return state_; }
    // How many pieces came so far: a caller's bound starts again with each.
    std::size_t pieces() const { return pieces_; }
    // What came, once done.
    Bytes take() { return std::move(bytes_); }

private:
    [[maybe_unused]] _XDisplay* display_;
    [[maybe_unused]] unsigned long window_, property_;
    State state_ = State::Pieces;
    bool asked_ = false; // pieces were announced, and the first asked for
    std::size_t pieces_ = 0;
    Bytes bytes_;
};

// Data for another program's request, written to its property: whole
// when one request holds it, else announced as INCR (with its size) and
// handed over in pieces as the requestor deletes the property for the
// next, up to an empty one. The clipboard's owner keeps one on its
// connection, a drag source on the display's; whoever reads the
// connection feeds it the PropertyNotify events of the requestors'
// windows. A requestor that takes no piece for a while is given up.
class Outgoing {
public:
    explicit Outgoing(_XDisplay* display);
    Outgoing(Outgoing const&) = delete;
    Outgoing& operator=(Outgoing const&) = delete;
    // The largest piece written at once; larger data goes in pieces.
    std::size_t piece() const { return piece_; }
    void write(unsigned long requestor, unsigned long property, unsigned long type, Bytes const& bytes);
    // A PropertyNotify (its window, atom and state): true when it is of a
    // requestor's window this side watches, whose deletion asks for the
    // next piece.
    bool changed(unsigned long window, unsigned long atom, int state);
    // Ends a transfer (its requestor went); the window is no longer
    // watched once no transfer to it is left.
    void forget(unsigned long requestor, unsigned long property);
    // Gives up the transfers whose requestor took no piece for too long.
    void dropStalled();
    bool busy() const { return !transfers_.empty(); }

private:
    struct Transfer {
        unsigned long requestor, property, type;
        Bytes bytes;
        std::size_t sent = 0;
        std::chrono::steady_clock::time_point asked;
    };
    [[maybe_unused]] _XDisplay* display_;
    std::size_t piece_ = 0;
    std::vector<Transfer> transfers_;
};

// False without a display (or without X support in this build).
bool available();
// This process has the latest copy: take the clipboard with these entries.
void publish(Entries entries);
// The text a person selected last (the PRIMARY selection, which a middle
// click pastes): selecting text in a field of ours offers it to other
// programs, as UTF8_STRING, STRING (Latin-1) and the text targets; what
// another program offers is read, waiting (with a bound) for its answer.
// Nothing without a display, or when nothing is selected anywhere.
void publishSelection(std::string const& text);
std::optional<std::string> selectionText();
// Another program has the latest copy: its pasteboard types; nullopt when
// this process has it, or no display.
std::optional<std::vector<std::string>> foreignTypes();
std::optional<Bytes> foreignData(std::string const& type);

// File lists between X and the pasteboard: the paths of a "text/uri-list"
// (file URIs only, decoded), and the pasteboard's file-list data (an XML
// property list of the paths). Also without a display.
std::vector<std::string> pathsOfUriList(Bytes const& bytes);
Bytes fileListOfPaths(std::vector<std::string> const& paths);

// What other X programs see of a pasteboard type, as the clipboard offers
// it (and an XDND drag source): its X targets, best first (none for a type
// they cannot read), and its data for them (a file list as
// "text/uri-list", the rest as it is). Also without a display.
std::vector<std::string> targetsOfType(std::string const& type);
Bytes targetData(std::string const& type, Bytes bytes);

// What a drag offers other X programs of its pasteboard's types: X
// targets, best first, each once, with the type whose data it carries.
// Each type's own targets; a list of files also as text (its paths, one a
// line) when the drag holds no text of its own, for a program that reads
// text alone, as a text editor or a terminal does. Also without a display.
std::vector<std::pair<std::string, std::string>> dragTargets(std::vector<std::string> const& types);
// The data of one of those targets from its type's data: a file list as
// "text/uri-list" or as its paths, text as Latin-1 where STRING is asked.
Bytes targetData(std::string const& type, std::string const& target, Bytes bytes);

} // namespace pasteboard::x11
