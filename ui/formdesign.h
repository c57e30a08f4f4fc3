// The main window as it was designed: its place and size, its controls'
// rectangles and its captions, shared by the Qt window and the Win32 window
// and by the presenter that lays them out (ui/formpresenter.h).
//
// Positions are pixels in the window's client area at 96 dots per inch,
// except the window's own, which is its outer rectangle on the screen,
// frame and title bar included.
#ifndef TARN2LUMORA_UI_FORMDESIGN_H_
#define TARN2LUMORA_UI_FORMDESIGN_H_

struct FormPoint
{
    int x = 0;
    int y = 0;
};

struct FormSize
{
    int width = 0;
    int height = 0;
    bool operator==(const FormSize &) const = default;
};

struct FormRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FormRect &) const = default;
};

namespace FormDesign {

inline constexpr FormPoint kFormPosition{192, 114};
inline constexpr FormSize kFormOuterSize{443, 266};
// The controls' rectangles.
inline constexpr FormRect kButton1Rect{176, 152, 75, 25};
inline constexpr FormRect kRzButtonEdit1Rect{120, 48, 217, 21};
inline constexpr FormRect kRzButtonEdit2Rect{120, 88, 217, 21};
inline constexpr FormRect kLabel1Rect{64, 56, 43, 13};
inline constexpr FormRect kLabel2Rect{64, 96, 45, 13};
// The Replace check box, under the fields and above OK, from the labels'
// left edge, wide enough for its caption in the form's font and in Qt's
// default one.
inline constexpr FormRect kReplaceCheckRect{64, 124, 360, 17};
// The Details button of a window whose way to the warnings stands right of
// OK, in OK's row and size.
inline constexpr FormRect kDetailsButtonRect{259, 152, 75, 25};
// "Open folder", left of OK in OK's row and size, where the form has room:
// shown after a run that wrote files.
inline constexpr FormRect kOpenFolderButtonRect{93, 152, 75, 25};
// "Pack...", right of the Details button in OK's row and size, where the
// form has room: packs a folder of cheat files into a database.
inline constexpr FormRect kPackButtonRect{342, 152, 75, 25};
// "Games...", right of the input field, in the field's row: opens the
// database's games list. As the window grows it keeps its distance from
// the field's right edge.
inline constexpr FormRect kGamesButtonRect{345, 47, 75, 23};
// The games list, a dialog of its own, at its designed client size; its
// controls' rectangles are gamesDialogLayout's (ui/gamechooser.h).
inline constexpr FormSize kGamesDialogClient{760, 440};
// The status line sits under OK and spans the window less a margin, down to
// the window's bottom, at least three lines of the form's font.
inline constexpr int kStatusTop = 186;
inline constexpr int kStatusHeight = 40;
inline constexpr int kStatusMargin = 8;
// A progress bar's height where the toolkit has none of its own: that of
// the system's dialogs.
inline constexpr int kProgressBarHeight = 18;

// The captions both windows show.
inline constexpr char kCaption[] = "Tarn Cheat(*.dat) -> Lumora Cheat(*.cht)";
inline constexpr char kLabel1Caption[] = "Input file:";
inline constexpr char kLabel2Caption[] = "Out Path:";
inline constexpr char kButton1Caption[] = "OK";
inline constexpr char kDetailsCaption[] = "Details...";
inline constexpr char kOpenFolderCaption[] = "Open folder";
inline constexpr char kPackCaption[] = "Pack...";
// What the folder chooser asks when it chooses the cheat files to pack.
inline constexpr char kPackFolderPrompt[] = "Choose the folder of the .cht files to pack:";
// The caption of the question, answered Yes or No, asked before packing
// a folder in which the check found warnings.
inline constexpr char kPackQuestionCaption[] = "Pack with warnings?";
// The games list: the button that opens it, its caption, the filter box's
// label and the hint it shows while empty, its buttons, its columns.
inline constexpr char kGamesCaption[] = "Games...";
inline constexpr char kGamesDialogCaption[] = "Games";
inline constexpr char kGamesFilterLabel[] = "Filter:";
inline constexpr char kGamesFilterPlaceholder[] =
    "part of a code, identifier or name, or a pattern such as *sword*";
inline constexpr char kAllCaption[] = "All";
inline constexpr char kNoneCaption[] = "None";
inline constexpr char kGamesCloseCaption[] = "Close";
inline constexpr char kGamesCodeHeading[] = "Code";
inline constexpr char kGamesIdHeading[] = "Identifier";
inline constexpr char kGamesNameHeading[] = "Name";
inline constexpr char kGamesCheatsHeading[] = "Cheats";
// The Details dialog's button that writes every warning to a text file.
inline constexpr char kSaveDetailsCaption[] = "Save...";
inline constexpr char kReplaceCaption[] = "Replace existing files (keep the old ones as .bak)";
// The folder chooser's caption, and what it asks above its tree.
inline constexpr char kFolderDialogCaption[] = "Browse for Folder";
inline constexpr char kFolderDialogPrompt[] = "Choose the folder the .cht files are written into:";
// OK's caption during a run.
inline constexpr char kStopCaption[] = "Stop";
// The status line under the progress bar during a run.
inline constexpr char kStopHint[] = "Esc or Stop ends the run after the current game";
// What OK says instead of running when the games list of the database
// has no game ticked.
inline constexpr char kNoGameChosenMessage[] =
    "No game is chosen: tick the games to convert in Games..., or All";
// How the window asks for an update in place, when a run kept the existing
// .cht files (the update_hint of tarn2lumora::DescribeRun).
inline constexpr char kUpdateHint[] = "tick Replace to update";

}  // namespace FormDesign

#endif  // TARN2LUMORA_UI_FORMDESIGN_H_
