// Controls that are going: Qt still sends events to their widgets while they
// are freed (a deleted or hidden widget under the pointer makes Qt send enter
// and leave events to the widgets around it). A control being destroyed never
// gets a new window and never sees input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <set>

#include "platform/forms/StdCtrls.h"
#include "platform/forms/TestInput.h"
#include "tests/platform/forms/FormsTestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/X11Session.h"

namespace {

/// Every kind of input Qt may send a widget, at `p`.
void SendQtInput(QWidget* w, QPointF p = QPointF(5, 5)) {
  if (w == nullptr) return;
  QPointF g = w->mapToGlobal(p);
  QEnterEvent enter(p, p, g);
  QEvent leave(QEvent::Leave);
  QMouseEvent move(QEvent::MouseMove, p, g, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QWheelEvent wheel(p, g, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  for (QEvent* e :
       std::initializer_list<QEvent*>{&enter, &move, &press, &release, &wheel, &key, &leave})
    QApplication::sendEvent(w, e);
}

/// Records the messages that reach the watched controls in `Going` (the
/// ones being freed; their classes' own members may already be gone); the
/// window's own WM_DESTROY is expected.
struct TLateLog {
  std::set<const TControl*> Going;
  std::vector<std::string> Entries;
  void Watch(TControl* c, const std::string& name) {
    TWndMethod old = c->WindowProc;
    c->WindowProc = [this, c, name, old](TMessage& m) {
      if (Going.count(c) != 0 && m.Msg != WM_DESTROY) {
        std::string what = MessageName(m.Msg);
        if (m.Msg == CM_MOUSEENTER) what = "CM_MOUSEENTER";
        if (m.Msg == CM_MOUSELEAVE) what = "CM_MOUSELEAVE";
        Entries.push_back(name + " " + what);
      }
      old(m);
    };
  }
};

/// A control whose class, while it is freed, drops a native child widget
/// (as a browser control does with its view): Qt sends input to the widgets
/// around a dropped one under the pointer; `Send` simulates that.
class TNativeChildHost : public TCustomControl {
  SK_CLASS(TNativeChildHost, TCustomControl)
public:
  explicit TNativeChildHost(TComponent* owner) : TCustomControl(owner) {}
  ~TNativeChildHost() override {
    delete Inner;
    if (Send) Send();
  }
  std::function<void()> Send;
  QWidget* Inner = nullptr;

protected:
  QWidget* CreateWidget(QWidget* parent) override {
    QWidget* w = TCustomControl::CreateWidget(parent);
    Inner = new QWidget(w);
    Inner->setGeometry(0, 0, Width(), Height());
    Inner->show();
    return w;
  }
};

TEST(DyingControls, GetNoInputWhileTheyAreFreed) {
  TLateLog late;
  int enters = 0;
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 308, 227);
  auto* lower = new TSpyControl(form);
  lower->SetBounds(0, 0, 200, 150);
  lower->SetParent(form);
  lower->OnMouseEnter = [&](TPersistent*) { ++enters; };
  auto* upper = new TNativeChildHost(form);
  upper->SetBounds(0, 0, 120, 100);
  upper->SetParent(form);
  upper->OnMouseEnter = [&](TPersistent*) { ++enters; };
  form->Show();
  late.Watch(lower, "lower");
  late.Watch(upper, "upper");
  late.Watch(form, "form");
  QWidget* lowerWidget = lower->Widget();
  QWidget* upperWidget = upper->Widget();
  QWidget* formWidget = form->Widget();

  // Freed alone: its own widget gets input while its class goes.
  upper->Send = [&] { SendQtInput(upperWidget); };
  late.Going = {upper};
  delete upper;
  EXPECT_EQ(late.Entries, std::vector<std::string>{});
  late.Entries.clear();
  late.Going.clear(); // the next control may be made at the freed one's address

  // Freed with its owner: the widgets of the controls still waiting to go
  // get input (the siblings above them are already hidden).
  upper = new TNativeChildHost(form);
  upper->SetBounds(0, 0, 120, 100);
  upper->SetParent(form);
  late.Watch(upper, "upper");
  upperWidget = upper->Widget();
  upper->Send = [&] {
    SendQtInput(lowerWidget);
    SendQtInput(formWidget);
    SendQtInput(upperWidget);
  };
  EXPECT_EQ(enters, 0);
  SendQtInput(lowerWidget); // a living control gets its input
  EXPECT_EQ(enters, 1);
  enters = 0;
  late.Going = {form, lower, upper};
  delete form;
  EXPECT_EQ(late.Entries, std::vector<std::string>{});
  EXPECT_EQ(enters, 0);
  PumpEvents();
}

/// Runs the events until `done` or until 200 rounds of the loop have passed.
bool RunEventsUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 200 && !done(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
  return done();
}

// The same under a real X server, where Qt itself sends the enter and leave
// events: the test runs again in a child process under Xvfb.
TEST(DyingControls, GetNoInputFromTheWindowSystemWhileTheyAreFreed) {
  if (std::getenv("SK_FORMS_X11_CHILD") == nullptr) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty())
      SK_ORACLE_MISSING(sktest::MissingOracle("xvfb-run", "xvfb"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SK_FORMS_X11_CHILD", "1");
    // Under the leak checker: the X11 platform's D-Bus connection keeps a
    // block to the end, which is not this test's concern.
    QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", asan.isEmpty() ? "detect_leaks=0" : asan + ":detect_leaks=0");
    child.setProcessEnvironment(env);
    sktest::StartUnderXvfb(child, "1024x768x24",
                           {QCoreApplication::applicationFilePath(),
                            "--gtest_filter=DyingControls.GetNoInputFromTheWindowSystem*"});
    ASSERT_TRUE(sktest::FinishXvfbRun(child, 120000));
    std::string out = child.readAll().toStdString();
    if (out.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << out;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return;
  }
  TLateLog late;
  auto* form = new TForm(nullptr);
  form->SetBorderStyle(TBorderStyle::bsNone);
  form->SetBounds(0, 0, 400, 300);
  auto* lower = new TSpyControl(form);
  lower->SetBounds(0, 0, 400, 300);
  lower->SetParent(form);
  auto* upper = new TSpyControl(form);
  upper->SetBounds(100, 100, 200, 100);
  upper->SetParent(form);
  auto* host = new TNativeChildHost(form);
  host->SetBounds(150, 120, 100, 60);
  host->SetParent(form);
  form->Show();
  QCursor::setPos(form->Widget()->mapToGlobal(QPoint(200, 150)));
  if (!RunEventsUntil([&] { return host->Inner->underMouse(); }))
    GTEST_SKIP() << "the pointer did not reach the window";
  for (TControl* c : {static_cast<TControl*>(form), static_cast<TControl*>(lower),
                      static_cast<TControl*>(upper), static_cast<TControl*>(host)})
    late.Watch(c, c->ClassName());

  // The host goes alone: its native child under the pointer goes first;
  // whatever Qt sends the host's widget then is dropped.
  late.Going = {host};
  delete host;
  EXPECT_EQ(late.Entries, std::vector<std::string>{});
  late.Entries.clear();
  // The form goes while shown: its children go last to first, and each
  // hidden one makes Qt send an enter event to the one below it.
  ASSERT_TRUE(RunEventsUntil([&] { return upper->Widget()->underMouse(); }));
  late.Going = {form, lower, upper};
  delete form;
  EXPECT_EQ(late.Entries, std::vector<std::string>{});
  PumpEvents();
}

TEST(DyingControls, NeverGetANewWindow) {
  auto* c = new TSpyControl(nullptr);
  c->SetBounds(0, 0, 50, 40);
  HWND first = c->Handle();
  ASSERT_NE(first, 0u);
  QWidget* w = c->Widget();
  c->Destroying(); // what freeing does first
  c->DestroyHandle();
  EXPECT_FALSE(IsWindow(first));
  // Input from Qt or from the test driver, and asking for the handle.
  SendQtInput(w);
  TestInput::Click(c, TMouseButton::mbLeft, 3, 3);
  TestInput::KeyDown(c, 'A', {}, "a");
  EXPECT_EQ(c->Handle(), 0u);
  c->HandleNeeded();
  EXPECT_FALSE(c->HandleAllocated());
  delete c;
  PumpEvents();
}

} // namespace

// A control freed inside its own OnClick: nothing touches it after the
// handler, whether the click came from the test driver or from Qt, for a
// windowed control, a windowless one, a speed button and a whole form.
namespace {

enum class TClickBy { Driver, Qt };

/// Clicks at (x, y) of `target`'s client area (the form's for windowless
/// children: the parent routes the input).
void ClickAt(TWinControl* target, int x, int y, TClickBy by) {
  if (by == TClickBy::Driver) {
    TestInput::Click(target, TMouseButton::mbLeft, x, y);
    return;
  }
  QWidget* w = target->Widget();
  QPointF p(x, y);
  QPointF g = w->mapToGlobal(p);
  QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

struct TFreeInClickCase {
  const char* name;
  /// Makes the clicked control on `form`; returns it.
  std::function<TControl*(TForm* form)> make;
  bool freesForm; // the handler frees the whole form
};

TEST(DyingControls, FreedInTheirOwnClick) {
  const TFreeInClickCase cases[] = {
      {"windowed control",
       [](TForm* f) -> TControl* {
         auto* c = new TSpyControl(f);
         c->SetBounds(10, 10, 60, 40);
         c->SetParent(f);
         return c;
       },
       false},
      {"windowless control",
       [](TForm* f) -> TControl* {
         auto* c = new TLabel(f);
         c->SetCaption("label");
         c->SetBounds(10, 10, 60, 40);
         c->SetParent(f);
         return c;
       },
       false},
      {"speed button",
       [](TForm* f) -> TControl* {
         auto* c = new TSpeedButton(f);
         c->SetGroupIndex(1);
         c->SetAllowAllUp(true);
         c->SetBounds(10, 10, 60, 40);
         c->SetParent(f);
         return c;
       },
       false},
      {"form from a child's click",
       [](TForm* f) -> TControl* {
         auto* c = new TSpeedButton(f);
         c->SetBounds(10, 10, 60, 40);
         c->SetParent(f);
         return c;
       },
       true},
      {"form from its own click", [](TForm* f) -> TControl* { return f; }, true},
  };
  for (TClickBy by : {TClickBy::Driver, TClickBy::Qt})
    for (const TFreeInClickCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (by == TClickBy::Qt ? " (Qt events)" : " (driver)"));
      auto* form = new TForm(nullptr);
      form->SetBounds(0, 0, 200, 150);
      form->Show();
      TControl* clicked = c.make(form);
      bool freed = false;
      TControl* victim = c.freesForm ? form : clicked;
      clicked->OnClick = [&](TPersistent*) {
        delete victim;
        freed = true;
      };
      auto* windowed = dynamic_cast<TWinControl*>(clicked);
      int x = windowed != nullptr ? 5 : clicked->Left() + 5;
      int y = windowed != nullptr ? 5 : clicked->Top() + 5;
      ClickAt(windowed != nullptr ? windowed : form, x, y, by);
      EXPECT_TRUE(freed);
      if (!c.freesForm) {
        EXPECT_EQ(form->ControlCount(), 0);
        EXPECT_EQ(GetCapture(), 0u);
        // The form goes on working.
        TestInput::Click(form, TMouseButton::mbLeft, 20, 20);
        delete form;
      }
      PumpEvents();
    }
}

} // namespace
