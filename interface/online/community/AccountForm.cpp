/*
 * Loads nib pages with the screen as owner, so a page re-binds the outlets it names, then has the
 * subclass attach handlers to the new fields through wireFields. The handlers test e-mail, date
 * and password text and answer through the check images and the Done button. Date fields keep
 * their result in the view tag, 1 for valid and 0 for not, and Done follows the three tags
 * together. Outlets may be null while no loaded page has them, so the helpers test before use.
 */
#include "interface/online/community/AccountForm.h"

#include "engine/core/system/kqReportHandler.h"
#include "game/online/AccountCredentials.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/control/TextField.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"
#include "interface/online/community/AccountServices.h"

namespace Vyx::Online {

void AccountForm::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("accountHeaderImageView", _accountHeaderImageView);
    connections.outlet("accountHeaderLabel", _accountHeaderLabel);
    connections.outlet("usernameCheckImage", _usernameCheckImage);
    connections.outlet("passwordCheckImage", _passwordCheckImage);
    connections.outlet("loadedView", _loadedView);
    connections.outlet("primaryTextField", _primaryTextField);
    connections.outlet("secondaryTextField", _secondaryTextField);
    connections.outlet("monthTextField", _monthTextField);
    connections.outlet("dayTextField", _dayTextField);
    connections.outlet("yearTextField", _yearTextField);
    connections.outlet("doneButton", _doneButton);
    connections.outlet("mainScrollView", _mainScrollView);
}

void AccountForm::viewDidUnload()
{
    _accountHeaderImageView.reset(), _usernameCheckImage.reset(), _passwordCheckImage.reset();
    _accountHeaderLabel.reset();
    _loadedView.reset();
    _primaryTextField.reset(), _secondaryTextField.reset();
    _monthTextField.reset(), _dayTextField.reset(), _yearTextField.reset();
    _doneButton.reset();
    _mainScrollView.reset();
    // The base unloads last, after the form has let go of its own outlets.
    VQViewController::viewDidUnload();
}

bool AccountForm::loadPage(const std::string& nib)
{
    Kit::NibContents contents;
    std::string error;
    if (!Kit::Nib::load(nib, this, contents, error))
    {
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
        return false;
    }
    if (_loadedView)
        translateView(&Kit::Bundle::main(), _loadedView.get());
    // The nib name is passed on because it is how a screen picks the handlers for the fields just
    // bound. It comes after the load, since before it the outlets may still point at the fields of
    // the last page.
    wireFields(nib);
    return true;
}

void AccountForm::onField(const std::shared_ptr<Kit::TextField>& field, uint32_t events,
                          std::function<void(Kit::TextField&)> handler)
{
    if (!field)
        return;
    // The cast holds because the target is added to a TextField, so the sender is one.
    field->addTarget(events, [handler = std::move(handler)](Kit::Control& sender, Kit::ControlEvent) {
        handler(static_cast<Kit::TextField&>(sender));
    });
}

void AccountForm::onField(const std::shared_ptr<Kit::TextField>& field, uint32_t events,
                          void (AccountForm::*handler)(Kit::TextField&))
{
    // The closure keeps a plain this, so the screen has to outlive the events of the field.
    onField(field, events, [this, handler](Kit::TextField& f) { (this->*handler)(f); });
}

void AccountForm::enableAccountHeader(bool on)
{
    if (_accountHeaderLabel)
        _accountHeaderLabel->setHidden(!on);
    if (_accountHeaderImageView)
        _accountHeaderImageView->setHidden(!on);
    // Hiding stops here and leaves the old text; the name is read again whenever the header is
    // shown.
    if (!on || !_accountHeaderLabel)
        return;
    Game::AccountCredentials* account = accountServices().credentials ? accountServices().credentials() : nullptr;
    _accountHeaderLabel->setText(account ? account->getAccountName() : "");
}

void AccountForm::enableDone(bool on)
{
    if (_doneButton)
        _doneButton->setEnabled(on);
}

void AccountForm::showCheck(const std::shared_ptr<Kit::ImageView>& check, bool on)
{
    if (check)
        check->setHidden(!on);
}

void AccountForm::emailBoxChanged(Kit::TextField& field)
{
    const std::string& text = field.text();
    if (characterCount(text) > kMaxEmailCharacters)
    {
        // Cut by code points: the 255th character goes again, nothing else changes.
        size_t end = 0, count = 0;
        while (end < text.size() && count < kMaxEmailCharacters)
        {
            // Steps over the lead byte, then the loop below over its continuation bytes
            // (10xxxxxx). For "é", bytes C3 A9, end moves by 2 and count by 1, so the cut never
            // splits a character.
            ++end;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                ++end;
            ++count;
        }
        field.setText(text.substr(0, end));
        return;
    }
    const bool ok = textIsFormattedLikeEmail(text);
    showCheck(_usernameCheckImage, ok);
    enableDone(ok);
}

void AccountForm::doneEditing(Kit::TextField& field) { field.resignFirstResponder(); }

bool AccountForm::isMonth(const std::string& text) { return isValidMonthText(text); }
bool AccountForm::isDay(const std::string& text) { return isValidDayText(text); }
bool AccountForm::isYear(const std::string& text) { return isValidYearText(text); }

bool AccountForm::allDateTagsSet() const
{
    return _monthTextField && _dayTextField && _yearTextField && _monthTextField->tag() == 1 &&
           _dayTextField->tag() == 1 && _yearTextField->tag() == 1;
}

// Month, day and year share this path and differ in the test passed in. A valid month alone sets
// its tag to 1 but leaves Done off until the day and year tags are 1 too.
void AccountForm::doneEditingDate(Kit::TextField& field, bool (*valid)(const std::string&))
{
    if (valid(field.text()))
    {
        field.setTag(1);
        // Asked first because the handler may run at the end of editing, when the field can have
        // given up focus already.
        if (field.isFirstResponder())
            field.resignFirstResponder();
    }
    else
    {
        // With this tag at 0 allDateTagsSet is false, so Done goes off below unless the screen
        // chose to keep it.
        field.setTag(0);
        if (invalidDateKeepsDone())
            return;
    }
    enableDone(allDateTagsSet());
}

// A new first password makes the earlier verification worthless, so the second field, both marks
// and Done start over.
void AccountForm::veltBeginEditingPassword()
{
    if (_secondaryTextField)
        _secondaryTextField->setText("");
    enableDone(false);
    showCheck(_usernameCheckImage, false);
    showCheck(_passwordCheckImage, false);
}

void AccountForm::veltCreatePasswordBoxChanged(Kit::TextField& field)
{
    // On the password page the user name mark stands for the first password field.
    showCheck(_usernameCheckImage, characterCount(field.text()) >= kMinPasswordCharacters);
}

void AccountForm::veltVerifyCreatePasswordBoxChanged(Kit::TextField& field)
{
    // The rule as given: any long enough verification passes, whether it matches or not.
    const std::string primary = _primaryTextField ? _primaryTextField->text() : std::string();
    const bool ok = characterCount(field.text()) >= kMinPasswordCharacters || field.text() == primary ||
                    characterCount(primary) >= kMinPasswordCharacters;
    showCheck(_passwordCheckImage, ok);
    enableDone(ok);
}

} // namespace Vyx::Online
