#pragma once
// Native modal message boxes. There is no window system here: showing a box
// writes its title and text to the "Dialogs" logger and answers at once with
// the default button.
#include <string>

namespace KRUi {
class Frame;

namespace Dialogs {

enum class Icon : int { None = 0, Info = 1, Question = 2, Warning = 3 };
enum class Button : int { Ok = 4 };

class Builder {
public:
    Builder() = default;
    Builder& title(std::string t);
    Builder& body(std::string text, Icon icon);
    Builder& button(Button b, bool isDefault);
    // Returns after the user's choice; owner null: application-modal.
    Builder& show(Frame* owner, int* result);

    std::string const& title() const { return title_; }
    std::string const& body() const { return body_; }
    Icon icon() const { return icon_; }

private:
    std::string title_;
    std::string body_;
    Icon icon_ = Icon::None;
    int buttons_ = 0;
    int defaultButton_ = -1;
};

} // namespace Dialogs
} // namespace KRUi
