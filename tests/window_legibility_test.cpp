// Every window in every skin, read from its pixels: each caption against
// what is drawn behind it reaches a contrast of 4.5 : 1, no caption is cut
// by its control's edges or runs under another control, and no panel is
// black. The windows are built from their descriptions and skinned with the
// options, text colours and veil the board gives them.
#include "app/dialogs/autostart_window.h"
#include "app/dialogs/naming_dialog.h"
#include "extras/upgrade_notice.h"
#include "extras/web_links.h"
#include "skin/skin_manager.h"
#include "skin/skin_schemes.h"
#include "ui/autostart_window_description.h"
#include "ui/docking_strip_description.h"
#include "ui/hotkey_dialog_description.h"
#include "ui/main_window_description.h"
#include "ui/naming_dialog_description.h"
#include "ui/qt_text.h"
#include "ui/voice_output_description.h"
#include "ui/window_builder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace tavrik {

// A skin as a failing test names it.
void PrintTo(const SkinScheme& scheme, std::ostream* out) {
  *out << scheme.menuCaption;
}

namespace {

constexpr double kLeastContrast = 4.5;
// A control "without its text" shows a blank: whatever the skin lays under
// text stays, and only the text's own pixels change.
const QString kNoText = QStringLiteral(" ");

double Channel(int value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QRgb pixel) {
  return 0.2126 * Channel(qRed(pixel)) + 0.7152 * Channel(qGreen(pixel)) + 0.0722 * Channel(qBlue(pixel));
}

double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage Grab(QWidget* window) {
  return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString TextOf(QWidget* control) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    return button->text();
  }
  if (auto* label = qobject_cast<QLabel*>(control)) {
    return label->text();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    return edit->text();
  }
  return {};
}

void SetTextOf(QWidget* control, const QString& text) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  }
}

// The size of the box round what the control's text draws, the control
// drawn alone at `size`.
QSize InkSize(QWidget* control, const QSize& size) {
  const QSize was = control->size();
  control->resize(size);
  const QImage with = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString text = TextOf(control);
  SetTextOf(control, kNoText);
  const QImage without = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
  SetTextOf(control, text);
  control->resize(was);
  QRect ink;
  for (int y = 0; y < with.height() && y < without.height(); ++y) {
    for (int x = 0; x < with.width() && x < without.width(); ++x) {
      const QRgb a = with.pixel(x, y);
      const QRgb b = without.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) >
          24) {
        ink |= QRect(x, y, 1, 1);
      }
    }
  }
  return ink.size();
}

// Checks the text controls of `window` (those in `controls`, by name) from
// the pixels: the window drawn with and without each control's text.
void CheckTexts(QWidget* window, const std::vector<QWidget*>& controls, const QString& skin,
                std::vector<std::string>& faults) {
  const QImage with = Grab(window);
  for (QWidget* control : controls) {
    const QString text = TextOf(control);
    if (text.isEmpty() || !control->isVisibleTo(window)) {
      continue;
    }
    const QString where =
        skin + " / " + window->objectName() + " / " + control->objectName() + " \"" + text + "\"";
    SetTextOf(control, kNoText);
    const QImage without = Grab(window);
    SetTextOf(control, text);
    const QRect box(control->mapTo(window, QPoint(0, 0)), control->size());
    // The text's ink: what the text changes inside its control.
    std::vector<double> contrasts;
    QRect ink;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        if (!with.rect().contains(x, y)) {
          continue;
        }
        const QRgb a = with.pixel(x, y);
        const QRgb b = without.pixel(x, y);
        const int change =
            std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        if (change > 24) {
          contrasts.push_back(Contrast(a, b));
          ink |= QRect(x, y, 1, 1);
        }
      }
    }
    if (contrasts.empty()) {
      faults.push_back(where.toStdString() + ": no text to be seen");
      continue;
    }
    // The strokes' cores, not their soft edges.
    std::sort(contrasts.begin(), contrasts.end());
    const double core = contrasts[contrasts.size() * 9 / 10];
    if (core < kLeastContrast) {
      faults.push_back(where.toStdString() + ": contrast " + std::to_string(core));
    }
    // Cut: the control given room on every side draws more of its text.
    // (A label that wraps its lines gets room below only.)
    const QSize inkHere = InkSize(control, control->size());
    auto* label = qobject_cast<QLabel*>(control);
    const QSize roomy = control->size() + QSize(label != nullptr && label->wordWrap() ? 0 : 400, 200);
    const QSize inkThere = InkSize(control, roomy);
    if (inkThere.width() > inkHere.width() + 1 || inkThere.height() > inkHere.height() + 1) {
      faults.push_back(where.toStdString() + ": cut (ink " + std::to_string(inkHere.width()) + "x" +
                       std::to_string(inkHere.height()) + " of " + std::to_string(inkThere.width()) + "x" +
                       std::to_string(inkThere.height()) + ")");
    }
    for (QWidget* sibling : control->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (sibling == control || !sibling->isVisibleTo(window) || sibling->objectName().startsWith("skin-") ||
          sibling->objectName().isEmpty()) {
        continue;
      }
      const QRect other(sibling->mapTo(window, QPoint(0, 0)), sibling->size());
      if (other.intersects(ink)) {
        faults.push_back(where.toStdString() + ": runs under " + sibling->objectName().toStdString());
      }
    }
  }
  // No black panel: no control or page that is more than a third near-black.
  for (QWidget* panel : window->findChildren<QWidget*>()) {
    if (!panel->isVisibleTo(window) || panel->width() < 8 || panel->height() < 8 ||
        panel->objectName().startsWith("skin-") || panel->objectName().isEmpty()) {
      continue;
    }
    const QRect box(panel->mapTo(window, QPoint(0, 0)), panel->size());
    int dark = 0;
    int all = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        if (with.rect().contains(x, y)) {
          ++all;
          const QRgb p = with.pixel(x, y);
          dark += std::max({qRed(p), qGreen(p), qBlue(p)}) < 40 ? 1 : 0;
        }
      }
    }
    if (all > 0 && dark * 3 > all) {
      faults.push_back((skin + " / " + window->objectName() + " / " + panel->objectName()).toStdString() +
                       ": black panel");
    }
  }
}

QByteArray Artwork(const QString& name) {
  QFile file(QStringLiteral(":/artwork/") + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The six skins as the board applies them; the custom one from a picture file.
void ApplySkin(const SkinScheme& scheme, const QString& customFile) {
  SkinPicture picture;
  if (scheme.picture == 0) {
    picture.file = customFile;
  } else {
    picture.bytes = Artwork(QStringLiteral("skin%1.jpg").arg(scheme.picture));
    picture.accentColour = kBoardAccent;
  }
  picture.layout = kSkinLayout;
  SkinManager::Instance().SetSkin(picture);
}

struct Window {
  std::unique_ptr<QWidget> widget;
  BuiltWindow built;
};

Window Build(const WindowDescription& description, const SkinWindowOptions& options) {
  Window window{std::make_unique<QWidget>(), {}};
  window.built = BuildWindow(description, window.widget.get(), [](const EventBinding&, int) {});
  window.built.MakeComboEditFields();
  window.built.MakeDeferredEditBoxes();
  SkinManager::Instance().SkinWindow(window.widget.get(), options);
  return window;
}

// The controls of `window` that its description lists, found by name.
std::vector<QWidget*> TextControls(QWidget* window, const WindowDescription& description) {
  std::vector<QWidget*> controls;
  for (const ControlDescription& control : description.controls) {
    if (auto* widget = window->findChild<QWidget*>(QString::fromStdString(control.name))) {
      controls.push_back(widget);
    }
  }
  return controls;
}

std::vector<QWidget*> TextControls(const Window& window) {
  std::vector<QWidget*> controls;
  for (const auto& [name, widget] : window.built.controls) {
    controls.push_back(widget);
  }
  return controls;
}

class WindowLegibilityTest : public ::testing::TestWithParam<SkinScheme> {};

TEST_P(WindowLegibilityTest, EveryCaptionIsLegibleWholeAndUncovered) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString customFile = folder.filePath(QStringLiteral("皮肤.jpg"));
  {
    QFile file(customFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Artwork(QStringLiteral("skin4.jpg")));
  }
  SkinManager& skin = SkinManager::Instance();
  skin.SetControlVeil(0);  // as the board's start-up sets it
  ApplySkin(GetParam(), customFile);
  const QString name =
      QString::fromUtf8(GetParam().menuCaption.data(), static_cast<int>(GetParam().menuCaption.size()));
  std::vector<std::string> faults;

  {
    Window main = Build(MainWindowDescription(), {.captionHeight = 30, .menuButton = true, .bottomBand = 25});
    for (int slot = 1; slot <= 60; ++slot) {
      auto* button = main.built.Control<QPushButton>(SlotButtonName(slot));
      button->setText(QStringLiteral("音效%1").arg(slot));
      skin.SetTextColour(button, kBoardAccent);
    }
    skin.SkinContainer(main.built.Control(main_window::kPages), 0xF0F0F0, 20);
    skin.SetTextColour(main.built.Control(main_window::kStopButton), 0x0000FF);
    skin.SetTextColour(main.built.Control(main_window::kKeynoteSearchButton), 0x0000FF);
    skin.SetTextColour(main.built.Control(main_window::kSearchBox), 0xFF0000);
    main.widget->show();
    CheckTexts(main.widget.get(), TextControls(main), name, faults);
    main.built.Control<QStackedWidget>(main_window::kPages)->setCurrentIndex(3);  // the search page
    CheckTexts(main.widget.get(), TextControls(main), name, faults);
  }
  // The two dialogs that are simple to make are made as the board makes them.
  {
    AutostartWindow autostart(folder.path().toStdString(), "/bin/true", nullptr);
    autostart.show();
    CheckTexts(&autostart, TextControls(&autostart, AutostartWindowDescription()), name, faults);
    NamingDialog naming(folder.path().toStdString(), [](int, const QString&) {});
    naming.findChild<QLineEdit*>()->setText(QStringLiteral("掌声"));
    naming.ShowOnTop();
    CheckTexts(&naming, TextControls(&naming, NamingDialogDescription()), name, faults);
  }
  // The others from their descriptions, with the board's options.
  const std::pair<const WindowDescription*, SkinWindowOptions> others[] = {
      {&HotkeyDialogDescription(), {}},
      {&DockingStripDescription(), {}},
      {&VoiceOutputDescription(), {}},
  };
  for (const auto& [description, options] : others) {
    Window window = Build(*description, options);
    if (description == &DockingStripDescription()) {
      skin.SetTextColour(window.built.Control(std::string("按钮1")), kBoardAccent);
    }
    window.widget->show();
    CheckTexts(window.widget.get(), TextControls(window), name, faults);
  }
  // The skinned message box, read while it is open.
  QWidget owner;
  owner.setObjectName(QStringLiteral("owner"));
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      faults.push_back("no message box");
      return;
    }
    std::vector<QWidget*> texts{box->findChild<QWidget*>(QStringLiteral("message-text")),
                                box->findChild<QWidget*>(QStringLiteral("message-ok"))};
    CheckTexts(box, texts, name, faults);
    box->accept();
  });
  skin.ShowMessageBox(&owner, QStringLiteral("名字已存在，请换一个名字。"), QStringLiteral("信息："));

  std::string all;
  for (const std::string& fault : faults) {
    all += fault + "\n";
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

// Runs `read` on the modal box that `show` opens, then closes the box.
void WhileTheBoxIsOpen(const std::function<void()>& show, const std::function<void(QDialog&)>& read) {
  bool opened = false;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      opened = true;
      read(*box);
      box->accept();
    }
  });
  show();
  EXPECT_TRUE(opened) << "no box opened";
}

// The upgrade notice keeps each of its lines on one line: Chinese text wraps
// anywhere, inside a word too ("百" and "度" apart), once the label is
// narrower than a line.
TEST(MessageBoxTest, TheUpgradeNoticeKeepsEachLineWhole) {
  const UpgradeNotice notice = BuildUpgradeNotice(BuildWebHosts());
  QWidget owner;
  WhileTheBoxIsOpen(
      [&] {
        SkinManager::Instance().ShowMessageBox(&owner, ToQString(notice.text), ToQString(notice.caption));
      },
      [&](QDialog& box) {
        auto* label = box.findChild<QLabel*>(QStringLiteral("message-text"));
        ASSERT_NE(label, nullptr);
        const int room = label->contentsRect().width();
        for (const QString& line : label->text().split(QLatin1Char('\n'))) {
          EXPECT_LE(label->fontMetrics().horizontalAdvance(line), room)
              << line.toStdString() << " wraps in a label " << room << " pixels wide";
        }
      });
}

// The second start's box is wide enough for a window manager to show its
// title whole beside its buttons: under openbox's default theme the icon,
// the three buttons and the padding take 90 of a 304-pixel frame, the title
// is centred in the rest. The title is measured bold at the application's
// size, larger than openbox's "sans 8 bold".
TEST(MessageBoxTest, TheAlreadyRunningBoxLeavesItsTitleRoom) {
  constexpr int kTitleBarButtons = 100;
  WhileTheBoxIsOpen(ShowAlreadyRunning, [](QDialog& box) {
    ASSERT_NE(qobject_cast<QMessageBox*>(&box), nullptr);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("提示："));
    QFont title = QApplication::font();
    title.setBold(true);
    const int needed = QFontMetrics(title).horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
    EXPECT_GE(box.width(), needed) << "the title would be cut";
  });
}

std::string SchemeName(const ::testing::TestParamInfo<SkinScheme>& info) {
  return "picture" + std::to_string(info.param.picture);
}

INSTANTIATE_TEST_SUITE_P(SixSkins, WindowLegibilityTest, ::testing::ValuesIn(kSkinSchemes), SchemeName);

}  // namespace
}  // namespace tavrik
