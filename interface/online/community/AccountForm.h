#pragma once
// What the VELT account screen and the account screen share: the account header, the form
// pages loaded with the screen as owner (a page re-binds the outlets it holds), the e-mail,
// date and VELT password fields and their checks. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class Button;
class ImageView;
class Label;
class ScrollView;
class TextField;
class View;
} // namespace Vyx::Kit

namespace Vyx::Online {

class AccountForm : public Shell::VQViewController
{
public:
    static constexpr size_t kMaxEmailCharacters = 254;
    static constexpr size_t kMinPasswordCharacters = 8;

    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidUnload() override;

    // Shows the header (with the online user name) or hides it.
    void enableAccountHeader(bool on);

    // The fields' handlers.
    void emailBoxChanged(Kit::TextField& field);
    void doneEditing(Kit::TextField& field);
    void doneEditingMonth(Kit::TextField& field) { doneEditingDate(field, isMonth); }
    void doneEditingDay(Kit::TextField& field) { doneEditingDate(field, isDay); }
    void doneEditingYear(Kit::TextField& field) { doneEditingDate(field, isYear); }
    void veltBeginEditingPassword();
    void veltCreatePasswordBoxChanged(Kit::TextField& field);
    void veltVerifyCreatePasswordBoxChanged(Kit::TextField& field);

    // Outlets.
    Kit::Button* doneButton() const { return _doneButton.get(); }
    Kit::TextField* primaryTextField() const { return _primaryTextField.get(); }
    Kit::TextField* secondaryTextField() const { return _secondaryTextField.get(); }
    Kit::TextField* monthTextField() const { return _monthTextField.get(); }
    Kit::TextField* dayTextField() const { return _dayTextField.get(); }
    Kit::TextField* yearTextField() const { return _yearTextField.get(); }
    Kit::ImageView* usernameCheckImage() const { return _usernameCheckImage.get(); }
    Kit::ImageView* passwordCheckImage() const { return _passwordCheckImage.get(); }
    Kit::Label* accountHeaderLabel() const { return _accountHeaderLabel.get(); }
    Kit::ImageView* accountHeaderImageView() const { return _accountHeaderImageView.get(); }
    const std::shared_ptr<Kit::View>& loadedView() const { return _loadedView; }

protected:
    // Whether an invalid date value leaves the Done button as it was (the account screen) or
    // updates it too (the VELT screen).
    virtual bool invalidDateKeepsDone() const { return false; }
    // A page loaded: its new fields are wired to the handlers (the screen's own choice).
    virtual void wireFields(const std::string& page) = 0;
    // Loads the page with the screen as owner and translates it; false, logged, when it fails.
    bool loadPage(const std::string& nib);
    // Field events to a handler, for a field this load bound.
    void onField(const std::shared_ptr<Kit::TextField>& field, uint32_t events,
                 void (AccountForm::*handler)(Kit::TextField&));
    void onField(const std::shared_ptr<Kit::TextField>& field, uint32_t events, std::function<void(Kit::TextField&)> handler);
    // The Done button on or off, and shown (a missing outlet does nothing).
    void enableDone(bool on);
    void showCheck(const std::shared_ptr<Kit::ImageView>& check, bool on);
    bool allDateTagsSet() const;

    std::shared_ptr<Kit::ImageView> _accountHeaderImageView, _usernameCheckImage, _passwordCheckImage;
    std::shared_ptr<Kit::Label> _accountHeaderLabel;
    std::shared_ptr<Kit::View> _loadedView;
    std::shared_ptr<Kit::TextField> _primaryTextField, _secondaryTextField, _monthTextField, _dayTextField,
        _yearTextField;
    std::shared_ptr<Kit::Button> _doneButton;
    std::shared_ptr<Kit::ScrollView> _mainScrollView;

private:
    static bool isMonth(const std::string& text);
    static bool isDay(const std::string& text);
    static bool isYear(const std::string& text);
    void doneEditingDate(Kit::TextField& field, bool (*valid)(const std::string&));
};

} // namespace Vyx::Online
