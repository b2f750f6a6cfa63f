// The modal "SELECT YOUR AVATAR" dialog: every "avatar." picture of the UI atlas as a grid of
// picture buttons, five a row, in a list at most three rows high that scrolls vertically, with
// "Ok" and "Cancel" (or Escape). Owners preselect the current avatar through the list's sheet
// before showing it; Ok reports the selected name ("" for none). Main thread.
#ifndef GAMECLIENT_PANELS_AVATAR_H
#define GAMECLIENT_PANELS_AVATAR_H

#include "panels/MenuInterface.h"
#include "panels/TouchScrollControl.h"

#include <Gwen/Events.h>

#include <string>
#include <utility>
#include <vector>

namespace Gwen {
namespace ControlsInternal {
class Modal;
}
} // namespace Gwen

namespace GameClient {

class MenuSkin;
class PictureButton;

class AvatarSheet : public Gwen::Controls::Base {
public:
    AvatarSheet(MenuSkin* skin, Gwen::Controls::Base* parent);

    // One button per atlas image whose name begins with "avatar.", by name.
    void populate();
    // The entry of exactly that name (Warn and none when there is no such entry); "" selects none.
    void selectAvatar(const std::string& name);
    std::string getSelectedAvatar() const;
    // (w, height of at most `maxRows` rows of cells of that width; none counts as one row).
    Gwen::Point computeSize(int w, int maxRows);
    void Layout(Gwen::Skin::Base* skin) override;

    const std::vector<std::pair<std::string, PictureButton*> >& getEntries() const { return entries; }
    PictureButton* getSelectedButton() const { return selectedButton; }

    Gwen::Event::HandlerList onAvatarSelected;
    int columns;

private:
    void onButtonPressed(Gwen::Controls::Base* control);
    void select(PictureButton* button);

    MenuSkin* skin;
    std::vector<std::pair<std::string, PictureButton*> > entries;
    PictureButton* selectedButton;
};

class AvatarScrollControl : public TouchScrollControl {
public:
    AvatarScrollControl(MenuSkin* skin, Gwen::Controls::Base* parent);

    std::string getSelectedAvatar() const { return sheet->getSelectedAvatar(); }
    AvatarSheet* getSheet() const { return sheet; }
    void Layout(Gwen::Skin::Base* skin) override;

    Gwen::Event::HandlerList onAvatarSelected;
    int maxVisibleRows;

private:
    void relay(const Gwen::Event::Information& information);

    MenuSkin* skin;
    AvatarSheet* sheet;
};

class AvatarDialog : public PopupFrame {
public:
    // Hidden, 480 x 320, on the parent.
    AvatarDialog(MenuSkin* skin, Gwen::Controls::Base* parent);
    ~AvatarDialog() override;

    void OnOk();
    void OnCancel();
    bool OnKeyEscape(bool down) override;
    void SetHidden(bool hidden) override;
    void layoutContent(Gwen::Controls::Base* content);

    AvatarScrollControl* getList() const { return list; }
    StandardButton* getOkButton() const { return okButton; }
    StandardButton* getCancelButton() const { return cancelButton; }
    Gwen::ControlsInternal::Modal* getModal() const { return modal; }

    Gwen::Event::HandlerList onOk;
    Gwen::Event::HandlerList onCancel;
    bool deleteOnHide;

private:
    void showModal();
    void hideModal();

    Gwen::Controls::Label* title;
    AvatarScrollControl* list;
    Gwen::ControlsInternal::Modal* modal;
    StandardButton* okButton;
    StandardButton* cancelButton;
};

} // namespace GameClient

#endif
