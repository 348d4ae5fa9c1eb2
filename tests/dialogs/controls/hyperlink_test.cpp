// The hyperlink and the bitmap button: opening targets through the
// launcher (and the registered HTML program), the link's colours and
// styles, and the bitmap chosen for each state.
#include "dialogs/controls/hyperlink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <chrono>
#include <fstream>
#include <thread>

#include "dialogs/controls/bmp_button.h"
#include "document/app_services.h"
#include "platform/launcher.h"
#include "platform/profile_store.h"
#include "platform/qt/qt_launcher.h"
#include "platform/prompter.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

using dialogs::CHyperLink;

// Gives each test recording doubles for the launcher, the profile, the prompter and the shell.
// Every scope object is declared after the double it is handed, so it is destroyed first; keep the
// pairs in that order. The members are built before SetUp creates the Qt application, so a widget
// such as CHyperLink belongs in the test bodies, not here.
class HyperLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { efadtest::EnsureQtApp(); }
  platform::RecordingLauncher launcher_;
  platform::ScopedLauncher scopedLauncher_{launcher_};
  platform::MemoryProfileStore profile_;
  platform::ScopedProfile scopedProfile_{profile_};
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scopedPrompter_{prompter_};
  document::RecordingShell shell_;
  document::ScopedShell scopedShell_{shell_};
};

TEST_F(HyperLinkTest, OpenUrlStartsTheOpenerWithTheTargetAsOneArgument) {
  // A result above 32 means that something was started. The blank and the semicolon must arrive
  // inside a single argument, with no shell splitting the target.
  EXPECT_GT(dialogs::OpenUrl("http://example.org/a b;rm -rf x"), 32);
  ASSERT_EQ(launcher_.started().size(), 1u);
  EXPECT_EQ(launcher_.started()[0].program, "xdg-open");
  EXPECT_EQ(launcher_.started()[0].args, std::vector<std::string>{"http://example.org/a b;rm -rf x"});
}

// Web and mail addresses open at once (mail only with an address and the
// headers of a message); any other target (a file, a launcher entry, another
// scheme, a mail link that attaches a file) is asked about and opens only on
// Yes.
TEST_F(HyperLinkTest, OnlyWebAndMailAddressesOpenWithoutAQuestion) {
  struct Case {
    const char* target;
    bool direct;
  };
  const Case cases[] = {
      {"http://example.org/a", true},
      {"HTTPS://example.org", true},
      {"mailto:someone@example.org", true},
      {"mailto:a@example.org,b@example.org?Subject=x%20y&body=z&cc=c@example.org", true},
      {"mailto:?attach=/etc/passwd", false},
      {"mailto:?to=a@example.org", false},
      {"mailto:someone", false},
      {"mailto:@example.org", false},
      {"mailto:someone@example.org?attach=/home/user/.ssh/id_rsa", false},
      {"mailto:someone@example.org?subject=x&ATTACHMENT=/etc/passwd", false},
      {"mailto:a b@example.org", false},
      {"http:/etc/passwd", false},
      {"http:///etc/passwd", false},
      {"https:", false},
      {"mailto:", false},
      {"file:///etc/passwd", false},
      {"/usr/share/applications/xterm.desktop", false},
      {"tool.desktop", false},
      {"page.htm", false},
      {"smb://host/share", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"C:\\a.exe", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dialogs::OpensWithoutAsking(c.target), c.direct) << c.target;
    // Both answers are tried on each target. A direct one must open even with No queued and must
    // ask nothing; "page.htm" asks once, then gives kOpenDeclined on No and one start on Yes.
    for (platform::MessageResult answer : {platform::IDNO, platform::IDYES}) {
      // The counts checked below are for one call, so the records of the previous pass have to go
      // first.
      launcher_.Clear();
      prompter_.Clear();
      prompter_.Answer(answer);
      const int result = dialogs::OpenUrl(c.target);
      const bool opened = c.direct || answer == platform::IDYES;
      EXPECT_EQ(result > 32, opened) << c.target;
      if (!opened) {
        EXPECT_EQ(result, dialogs::kOpenDeclined) << c.target;
      }
      EXPECT_EQ(launcher_.started().size(), opened ? 1u : 0u) << c.target;
      EXPECT_EQ(prompter_.asked().size(), c.direct ? 0u : 1u) << c.target;
      if (!c.direct && !prompter_.asked().empty()) {
        EXPECT_NE(prompter_.asked()[0].text.find(c.target), std::string::npos) << "the target is shown";
        // The mask keeps just the default-button bits of the style. The second button of a Yes/No
        // question is No, so pressing Enter at once opens nothing.
        EXPECT_EQ(prompter_.asked()[0].style & platform::MB_DEFMASK, platform::MB_DEFBUTTON2) << "No by default";
      }
    }
  }
  // Unanswered (the default button), a file is not opened.
  launcher_.Clear();
  prompter_.Clear();
  // No answer is queued here, so the prompter falls back on the question's default button.
  EXPECT_LE(dialogs::OpenUrl("/bin/sh"), 32);
  EXPECT_TRUE(launcher_.started().empty());
  // A declined link is neither visited nor reported as broken.
  prompter_.Clear();
  prompter_.Answer(platform::IDNO);
  CHyperLink link;
  link.SetURL("/bin/sh");
  // FollowLink's outcome is read from its effects: a failed opening would add a second prompt and
  // a beep, while a declined one leaves the question as the sole trace.
  link.FollowLink();
  EXPECT_EQ(link.GetVisited(), 0);
  EXPECT_EQ(prompter_.asked().size(), 1u) << "only the question";
  EXPECT_TRUE(shell_.beeps.empty());
}

TEST_F(HyperLinkTest, WithoutAnOpenerTheRegisteredHtmlProgramIsUsed) {
  // With the opener missing, OpenUrl turns to the program registered for HTML files. A plain file
  // name also needs a Yes, so an answer is queued before each call; without it the refusal would
  // hide what the fallback does.
  launcher_.SetMissing("xdg-open");
  prompter_.Answer(platform::IDYES);
  EXPECT_LE(dialogs::OpenUrl("page.htm"), 32) << "nothing registered";
  // The lookup takes two steps: the extension's entry names a class, and that class's open command
  // holds the command line. With the first step alone there is still nothing to run.
  profile_.WriteString("HKEY_CLASSES_ROOT\\.htm", "", "htmlfile");
  struct Case {
    const char* command;
    std::vector<std::string> args;
  };
  // The command line is split into a program and its arguments, with quotes removed and %1
  // replaced by the target. The first case thus yields the program /opt/browser with two
  // arguments, "-nohome" and "page.htm".
  const Case cases[] = {
      {"\"/opt/browser\" -nohome \"%1\"", {"-nohome", "page.htm"}},
      {"/opt/browser %1", {"page.htm"}},
      {"/opt/browser", {"page.htm"}},  // no placeholder: appended after a blank
  };
  for (const Case& c : cases) {
    launcher_.Clear();
    prompter_.Answer(platform::IDYES);
    profile_.WriteString("HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command", "", c.command);
    EXPECT_GT(dialogs::OpenUrl("page.htm"), 32) << c.command;
    // One start, not two: the failed try of the missing opener leaves no record, so entry 0 is the
    // registered program.
    ASSERT_EQ(launcher_.started().size(), 1u) << c.command;
    EXPECT_EQ(launcher_.started()[0].program, "/opt/browser");
    EXPECT_EQ(launcher_.started()[0].args, c.args) << c.command;
  }
  // A command line that would not fit is not started.
  launcher_.Clear();
  prompter_.Answer(platform::IDYES);
  // Yes is queued and the last command of the loop is still registered, so the refusal comes from
  // the length of the 600-character target and not from the question.
  EXPECT_LE(dialogs::OpenUrl(std::string(600, 'x')), 32);
  EXPECT_TRUE(launcher_.started().empty());
}

// A folder the user works in may ship a program named as the desktop's
// opener (or as the registered browser): clicking a link runs the one on
// PATH, never that one, whatever PATH holds for the current folder.
TEST_F(HyperLinkTest, LinksNeverRunAProgramFromTheCurrentFolder) {
  efadtest::TempFolder root("linkcwd");
  // Writes an executable shell script that puts its arguments into the marker file, so the marker
  // tells which program ran and with what. It needs just /bin/sh and the built-in echo, and so
  // works under the narrow PATH values below.
  auto script = [](const std::filesystem::path& p, const std::filesystem::path& marker) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\necho \"$@\" > '" << marker.string() << "'\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  };
  const auto work = root / "work";
  const auto planted = root / "planted.flag";
  const auto opened = root / "opened.flag";
  script(work / "xdg-open", planted);
  script(work / "XDG-OPEN", planted);
  script(work / "browser", planted);
  script(root / "bin" / "xdg-open", opened);
  std::error_code ec;
  // Remembers the folder when constructed, so it must come before the change to the work folder.
  // Being declared after root, it is destroyed earlier: the process has left the temporary tree
  // before root's destructor runs, even when a test assertion returns early.
  struct BackHome {
    std::filesystem::path before = std::filesystem::current_path();
    ~BackHome() { std::filesystem::current_path(before); }
  } backHome;
  std::filesystem::current_path(work);
  // Real processes are started here instead of recorded ones, so the markers are the evidence and
  // launcher_ is not consulted.
  platform::ProcessLauncher real;
  platform::ScopedLauncher scoped(real);
  // The shell makes the marker before echo writes into it (with one write):
  // it is whole once it holds anything.
  auto waitFor = [](const std::filesystem::path& p) {
    auto written = [&p] {
      std::error_code ec;
      // On an error file_size returns the largest unsigned value, which is also above 0. The error
      // code must therefore be tested too, and after the call that sets it.
      return std::filesystem::file_size(p, ec) > 0 && !ec;
    };
    // Polls for about three seconds at most, 300 rounds of 10 ms, and returns as soon as the
    // marker has content.
    for (int i = 0; i < 300 && !written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return written();
  };
  struct Case {
    const char* what;
    std::string path;
    bool openerOnPath;
  };
  const std::string bin = (root / "bin").string();
  // An empty PATH entry traditionally means the current folder. The last case, ".::./", names that
  // folder in three ways and nothing else, so no opener may be found.
  const Case cases[] = {
      {"the opener on PATH", bin, true},
      {"PATH naming the current folder", ".:" + bin, true},
      {"an empty PATH entry", ":" + bin, true},
      {"no opener but in the current folder", ".::./", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    efadtest::ScopedEnv path("PATH", c.path.c_str());
    // Markers left by the previous case would pass for a result of this one.
    std::filesystem::remove(planted, ec);
    std::filesystem::remove(opened, ec);
    CHyperLink link;
    link.SetURL("https://example.org/page");
    prompter_.Clear();
    link.FollowLink();
    if (c.openerOnPath) {
      EXPECT_TRUE(waitFor(opened));
      EXPECT_EQ(efadtest::ReadFile(opened), "https://example.org/page\n");
      EXPECT_EQ(link.GetVisited(), 1);
    } else {
      // The registered browser is a bare name: it is not taken from here
      // either.
      profile_.WriteString("HKEY_CLASSES_ROOT\\.htm", "", "htmlfile");
      profile_.WriteString("HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command", "", "browser \"%1\"");
      // A web address raises no question, so a result of 32 or less means that neither the opener
      // nor the registered program could be started. The next command tries the same with an
      // explicit relative path.
      EXPECT_LE(dialogs::OpenUrl("https://example.org/page"), 32);
      profile_.WriteString("HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command", "", "./browser \"%1\"");
      EXPECT_LE(dialogs::OpenUrl("https://example.org/page"), 32);
      EXPECT_EQ(link.GetVisited(), 0);
    }
    // A program that must not run cannot be waited for, so a wrongly started one gets 100 ms to
    // leave its marker before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(planted)) << "the current folder's program ran";
  }
}

TEST_F(HyperLinkTest, ClickingOpensTheTargetAndMarksItVisited) {
  CHyperLink link;
  link.setText(QStringLiteral("http://example.org"));
  // No URL was set, so Bind takes it from the caption; the tooltip, the underline and the colour
  // are checked after it.
  link.Bind();
  EXPECT_EQ(link.GetURL(), "http://example.org") << "the caption is the target";
  EXPECT_EQ(link.toolTip(), QStringLiteral("http://example.org"));
  EXPECT_TRUE(link.font().underline());
  EXPECT_EQ(link.TextColor(), QColor(0, 0, 255));
  link.show();
  QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(launcher_.started().size(), 1u);
  EXPECT_EQ(launcher_.started()[0].args[0], "http://example.org");
  EXPECT_EQ(link.GetVisited(), 1);
  // Focused: the active colour, unless the style forbids it.
  EXPECT_EQ(link.TextColor(), QColor(0, 128, 128));
  // The first mask removes flags and the second adds them. The link keeps the focus, but with the
  // active colour forbidden its visited colour shows.
  link.ModifyLinkStyle(0, CHyperLink::kNoActiveColour, 0);
  EXPECT_EQ(link.TextColor(), QColor(128, 0, 128));
  // Space opens it again.
  link.setFocus();
  QTest::keyClick(&link, Qt::Key_Space);
  // The launcher was not cleared after the click, so the count includes that first start.
  EXPECT_EQ(launcher_.started().size(), 2u);

  // A target that cannot be opened: a beep and the message, still unvisited.
  launcher_.SetMissing("xdg-open");
  CHyperLink broken;
  broken.SetURL("http://nowhere");
  // The fresh profile has no HTML program registered, so the fallback fails as well. A web address
  // is not asked about, which makes the one prompt below the error message.
  broken.FollowLink();
  EXPECT_EQ(broken.GetVisited(), 0);
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, "Can't open link!");
  EXPECT_EQ(shell_.beeps.size(), 1u);
}

TEST_F(HyperLinkTest, ModifyLinkStyleRefusesAFlagInBothMasks) {
  CHyperLink link;
  link.setText(QStringLiteral("x"));
  link.Bind();
  EXPECT_EQ(link.GetLinkStyle(), 0x15);
  // Flag 0x01 is in both the remove and the add mask. The call returns 0 and leaves the style as
  // it was.
  EXPECT_EQ(link.ModifyLinkStyle(0x01, 0x01, 1), 0);
  EXPECT_EQ(link.GetLinkStyle(), 0x15);
  // Removing 0x01 from 0x15 leaves 0x14, and adding 0x02 gives 0x16.
  EXPECT_EQ(link.ModifyLinkStyle(0x01, 0x02, 1), 1);
  EXPECT_EQ(link.GetLinkStyle(), 0x16);
  EXPECT_FALSE(link.font().underline());
  link.Hover = 1;
  EXPECT_EQ(link.TextColor(), QColor(255, 0, 0));
}

TEST(BmpButton, ChoosesTheBitmapOfTheState) {
  efadtest::EnsureQtApp();
  auto image = [](QColor c, int w = 8, int h = 8) {
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(c);
    return i;
  };
  // Serves plain coloured images by id or by name for this test. Anything else, such as id 4, gets
  // a null image, which counts as a missing bitmap.
  efadtest::ScopedValue<dialogs::CBmpButton::BitmapSource> source(dialogs::CBmpButton::TheBitmapSource(),
                                                                  [&](int id, const std::string& name) {
                                                                    if (id == 1 || name == "PICU")
                                                                      return image(Qt::red);
                                                                    if (id == 2 || name == "PICD")
                                                                      return image(Qt::green);
                                                                    if (id == 3 || name == "PICF")
                                                                      return image(Qt::blue);
                                                                    if (id == 5) return image(Qt::yellow, 40, 4);
                                                                    return QImage();
                                                                  });
  dialogs::CBmpButton b;
  // The ids stand for up, down, focus and disabled. One missing bitmap makes the result 0, yet
  // those that were found stay loaded and are drawn below.
  EXPECT_EQ(b.LoadBitmapsById(1, 2, 3, 4), 0) << "the disabled bitmap is missing";
  EXPECT_FALSE(b.Down.isNull());
  EXPECT_FALSE(b.Focus.isNull());
  // An 8 by 8 bitmap centred in 20 by 20 covers pixels 6 to 13, so the pixel at 10,10 shows which
  // one was chosen. Magenta there would mean that nothing was painted.
  auto centre = [&](bool selected, bool focus, bool disabled) {
    QImage out(20, 20, QImage::Format_RGB32);
    out.fill(Qt::magenta);
    QPainter p(&out);
    b.DrawItem(p, QRect(0, 0, 20, 20), selected, focus, disabled);
    p.end();
    return QColor(out.pixel(10, 10));
  };
  EXPECT_EQ(centre(false, false, false), QColor(Qt::red));
  EXPECT_EQ(centre(true, true, false), QColor(Qt::green)) << "selection wins over focus";
  EXPECT_EQ(centre(false, true, true), QColor(Qt::blue));
  EXPECT_EQ(centre(false, false, true), QColor(Qt::red)) << "no disabled bitmap: the up one";

  // Only the up bitmap: pressed, it moves by a pixel and the frame sinks.
  EXPECT_EQ(b.LoadBitmapsById(1), 1);
  QImage pressed(20, 20, QImage::Format_RGB32);
  QPainter p(&pressed);
  b.DrawItem(p, QRect(0, 0, 20, 20), true, false, false);
  p.end();
  // Unpressed, the bitmap would start at 6,6. Moved by one pixel it starts at 7,7 and leaves the
  // button's face at 6,6.
  EXPECT_EQ(QColor(pressed.pixel(6, 6)), b.palette().color(QPalette::Button));
  EXPECT_EQ(QColor(pressed.pixel(7, 7)), QColor(Qt::red));
  EXPECT_EQ(QColor(pressed.pixel(1, 1)), QColor(Qt::black));
  EXPECT_EQ(QColor(pressed.pixel(18, 18)), QColor(Qt::white));

  // A bitmap wider than the button is squeezed to its width.
  EXPECT_EQ(b.LoadBitmapsById(5), 1);
  QImage wide(20, 20, QImage::Format_RGB32);
  QPainter pw(&wide);
  b.DrawItem(pw, QRect(0, 0, 20, 20), false, false, false);
  pw.end();
  EXPECT_EQ(QColor(wide.pixel(3, 10)), QColor(Qt::yellow));
  // The strip is 4 rows high in the middle of 20, rows 8 to 11 at most, so row 4 must show the
  // face.
  EXPECT_EQ(QColor(wide.pixel(3, 4)), b.palette().color(QPalette::Button));

  // Bound to a dialog's button by its caption.
  QWidget dialog;
  auto* old = new QPushButton(QStringLiteral("PIC"), &dialog);
  old->setObjectName(QStringLiteral("77"));
  auto* bound = new dialogs::CBmpButton;
  // AutoLoad finds the old button by its object name, the id as text, and builds bitmap names from
  // its caption: "PIC" leads to "PICU" for the up state. The new button has no parent until then;
  // afterwards the dialog owns it. A missing disabled bitmap does not make the call fail.
  EXPECT_EQ(bound->AutoLoad(77, &dialog), 1);
  EXPECT_EQ(bound->parentWidget(), &dialog);
  EXPECT_FALSE(bound->Up.isNull());
  EXPECT_TRUE(bound->Disabled.isNull());
}

}  // namespace
