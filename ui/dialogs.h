#pragma once
// Ready-made modal message boxes over the platform's dialog builder, which
// callers also use directly for their own questions, and the modal colour
// chooser.
#include "ui/color.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KRUi {
class Frame;

namespace Dialogs {

enum class Button : int { Yes = 0, No = 1, Cancel = 2, Retry = 3, Ok = 4, Close = 5 };
enum class Icon : int { None = 0, Information = 1, Question = 2, Warning = 3, Critical = 4 };

// A standard button's value with the flag set, or a custom button's id
// with the flag clear.
struct Result {
    int value = 0;
    bool standard = false;
    Result(Button b) : value(int(b)), standard(true) {}
    explicit Result(int id) : value(id) {}
    bool operator==(Button b) const { return standard && value == int(b); }
    bool operator==(Result const&) const = default;
};

class Builder {
public:
    class Impl;
    using Action = std::function<void()>;

    Builder();
    ~Builder();
    Builder(Builder const&) = delete;
    Builder& operator=(Builder const&) = delete;

    Builder& title(std::string_view text);
    Builder& body(std::string_view text, Icon icon);
    Builder& button(Button b, bool isDefault = false);
    Builder& button(Button b, Action action, bool isDefault = false);
    // id 0 asks for an automatic id; a negative one throws "negative id".
    // An "&" marks the next character as the button's key.
    Builder& button(std::string_view caption, int id, Action action = {}, bool isDefault = false);
    // The box's state goes to the bool when the box closes; null: no box.
    Builder& checkbox(std::string_view label, bool* state);
    Result show(Frame* owner, int* unused = nullptr);

    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Yes (the default) and Cancel, with "Don't show this message again" bound
// to the bool when it is given; true for Yes.
bool okCancel(std::string_view title, std::string_view message, bool* dontShowAgain);
void warn(std::string_view message);
// The message, ". " and the exception's text.
void warn(std::exception const& e, std::string_view message);
// "Info" when the title is empty.
void info(std::string_view message, std::string_view title = {});
// The colour the panel shows when it closes; none when it shows none.
std::optional<Color> chooseColor(Frame* owner, std::optional<Color> initial, std::vector<Color> const& presets = {});

} // namespace Dialogs
} // namespace KRUi
