// toolkit.h: the gadgets, their texts, states and tooltips, and the images they show,
// one Qt widget per gadget. The link text is a QLabel that colours itself while the
// pointer is over it, where the Windows backend draws a window class of its own; the
// image button is a QPushButton with an icon, where Windows draws it by hand. BMP
// images are read by Qt's own reader, so there is no BMP parser here.
#include <QCheckBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <map>

#include "platform/linux/qt_text.h"
#include "platform/linux/toolkit_state.h"
#include "platform/toolkit.h"

namespace platform {

namespace linux_backend {

void AddGadget(int number, GadgetKind kind, QWidget* widget, int window, const QRect& rect) {
  std::map<int, Gadget>& gadgets = State().gadgets;
  if (const auto old = gadgets.find(number); old != gadgets.end()) {
    delete old->second.widget;
    gadgets.erase(old);
  }
  widget->setObjectName(QStringLiteral("gadget-%1").arg(number));
  if (widget->geometry() != rect && rect.isValid()) widget->setGeometry(rect);
  widget->show();
  gadgets[number] = Gadget{kind, widget, window};
}

}  // namespace linux_backend

namespace {

using namespace linux_backend;

QRect ToQt(GadgetRect rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

// One line of text that acts like a hyperlink: the hand cursor, the hover colour while
// the pointer is over it, a gadget event when the left button is released over it.
class LinkText : public QLabel {
 public:
  LinkText(int gadget, QColor hover, bool underlined, QWidget* parent)
      : QLabel(parent), gadget_(gadget), hover_(hover) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(false);
    setCursor(Qt::PointingHandCursor);
    normal_ = palette().color(QPalette::WindowText);
    if (underlined) {
      QFont underlinedFont = font();
      underlinedFont.setUnderline(true);  // drawn in the text's current colour
      setFont(underlinedFont);
    }
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    ShowColour(hover_);
    QLabel::enterEvent(event);
  }

  void leaveEvent(QEvent* event) override {
    ShowColour(normal_);
    QLabel::leaveEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      QueueEvent(GadgetEvent, gadget_);
    }
    QLabel::mouseReleaseEvent(event);
  }

 private:
  void ShowColour(const QColor& colour) {
    QPalette shown = palette();
    shown.setColor(QPalette::WindowText, colour);
    setPalette(shown);
  }

  int gadget_;
  QColor hover_;
  QColor normal_;
};

QColor FromColorRef(std::uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

Gadget* FindGadget(int gadget) {
  const auto found = State().gadgets.find(gadget);
  return found == State().gadgets.end() ? nullptr : &found->second;
}

// A slider that repaints on a change of value only when its handle moves by a pixel.
// The play loop sets the seek bar on every idle pass, twenty times a second; on all
// but short tracks most of those settings leave the handle where it was drawn.
class QuietSlider : public QSlider {
 public:
  explicit QuietSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

 protected:
  void sliderChange(SliderChange change) override {
    // Before the first paint paintedHandle_ is empty and matches no handle.
    if (change == SliderValueChange && HandleRect() == paintedHandle_) return;
    QSlider::sliderChange(change);
  }

  void paintEvent(QPaintEvent* event) override {
    QSlider::paintEvent(event);
    paintedHandle_ = HandleRect();
  }

 private:
  QRect HandleRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  }

  QRect paintedHandle_;
};

}  // namespace

void CreateLinkText(int window, int gadget, GadgetRect rect, const std::u16string& text,
                    std::uint32_t hoverColour, bool underlined) {
  QWidget* parent = FindNumberedWindow(window);
  if (parent == nullptr) return;
  auto* label = new LinkText(gadget, FromColorRef(hoverColour), underlined, parent);
  label->setText(linux_backend::ToQt(text));
  AddGadget(gadget, GadgetKind::LinkText, label, window, ToQt(rect));
}

void CreatePushButton(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  QWidget* parent = FindNumberedWindow(window);
  if (parent == nullptr) return;
  auto* button = new QPushButton(linux_backend::ToQt(text), parent);
  button->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(button, &QPushButton::clicked, [gadget] { QueueEvent(GadgetEvent, gadget); });
  AddGadget(gadget, GadgetKind::PushButton, button, window, ToQt(rect));
}

void CreateImageButton(int window, int gadget, GadgetRect rect, int image) {
  QWidget* parent = FindNumberedWindow(window);
  const auto picture = State().images.find(image);
  if (parent == nullptr || picture == State().images.end()) return;
  auto* button = new QPushButton(parent);
  // The picture keeps its own pixel size: it is not scaled with the display.
  QPixmap pixmap = QPixmap::fromImage(picture->second);
  pixmap.setDevicePixelRatio(parent->devicePixelRatioF());
  button->setIcon(QIcon(pixmap));
  button->setIconSize(pixmap.deviceIndependentSize().toSize());
  button->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(button, &QPushButton::clicked, [gadget] { QueueEvent(GadgetEvent, gadget); });
  AddGadget(gadget, GadgetKind::ImageButton, button, window, ToQt(rect));
}

void CreateTrackbar(int window, int gadget, GadgetRect rect, int minimum, int maximum) {
  QWidget* parent = FindNumberedWindow(window);
  if (parent == nullptr) return;
  auto* slider = new QuietSlider(parent);
  slider->setRange(minimum, maximum);
  slider->setSingleStep(1);
  slider->setPageStep(std::max(1, (maximum - minimum) / 5));  // as the Windows trackbar
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(std::max(1, maximum - minimum));  // one tick at each end
  slider->setFocusPolicy(Qt::StrongFocus);
  // Only the user's moves trigger actions; setValue from the program does not.
  QObject::connect(slider, &QSlider::actionTriggered,
                   [gadget](int) { QueueEvent(GadgetEvent, gadget); });
  QObject::connect(slider, &QSlider::sliderReleased, [gadget] { QueueEvent(GadgetEvent, gadget); });
  AddGadget(gadget, GadgetKind::Trackbar, slider, window, ToQt(rect));
}

void CreateStaticText(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  QWidget* parent = FindNumberedWindow(window);
  if (parent == nullptr) return;
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setText(linux_backend::ToQt(text));
  AddGadget(gadget, GadgetKind::StaticText, label, window, ToQt(rect));
}

void CreateEditField(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  QWidget* parent = FindNumberedWindow(window);
  if (parent == nullptr) return;
  auto* edit = new QLineEdit(linux_backend::ToQt(text), parent);
  edit->setFrame(true);
  edit->setCursorPosition(0);
  AddGadget(gadget, GadgetKind::EditField, edit, window, ToQt(rect));
}

void CreateCheckBox(int window, int gadget, GadgetRect rect, const std::u16string& text) {
  QWidget* parent = FindNumberedWindow(window);
  if (parent == nullptr) return;
  auto* box = new QCheckBox(linux_backend::ToQt(text), parent);
  QObject::connect(box, &QCheckBox::clicked, [gadget] { QueueEvent(GadgetEvent, gadget); });
  QRect place = ToQt(rect);
  if (text.empty()) {
    // With no caption the box sits in the middle of its rectangle.
    const QSize size = box->sizeHint().boundedTo(place.size());
    place = QRect(place.x() + (place.width() - size.width()) / 2,
                  place.y() + (place.height() - size.height()) / 2, size.width(), size.height());
  }
  AddGadget(gadget, GadgetKind::CheckBox, box, window, place);
}

void SetGadgetText(int gadget, const std::u16string& text) {
  Gadget* found = FindGadget(gadget);
  if (found == nullptr) return;
  const QString shown = linux_backend::ToQt(text);
  switch (found->kind) {
    case GadgetKind::LinkText:
    case GadgetKind::StaticText:
      static_cast<QLabel*>(found->widget)->setText(shown);
      break;
    case GadgetKind::PushButton:
      static_cast<QPushButton*>(found->widget)->setText(shown);
      break;
    case GadgetKind::EditField:
      static_cast<QLineEdit*>(found->widget)->setText(shown);
      static_cast<QLineEdit*>(found->widget)->setCursorPosition(0);
      break;
    case GadgetKind::CheckBox:
      static_cast<QCheckBox*>(found->widget)->setText(shown);
      break;
    case GadgetKind::ImageButton:
    case GadgetKind::Trackbar:
      break;
  }
}

std::u16string GadgetText(int gadget) {
  Gadget* found = FindGadget(gadget);
  if (found == nullptr) return std::u16string();
  switch (found->kind) {
    case GadgetKind::LinkText:
    case GadgetKind::StaticText:
      return FromQt(static_cast<QLabel*>(found->widget)->text());
    case GadgetKind::PushButton:
    case GadgetKind::ImageButton:
      return FromQt(static_cast<QPushButton*>(found->widget)->text());
    case GadgetKind::EditField:
      return FromQt(static_cast<QLineEdit*>(found->widget)->text());
    case GadgetKind::CheckBox:
      return FromQt(static_cast<QCheckBox*>(found->widget)->text());
    case GadgetKind::Trackbar:
      break;
  }
  return std::u16string();
}

void SetGadgetState(int gadget, int state) {
  Gadget* found = FindGadget(gadget);
  if (found == nullptr) return;
  if (found->kind == GadgetKind::Trackbar) {
    auto* slider = static_cast<QSlider*>(found->widget);
    const QSignalBlocker quiet(slider);
    slider->setValue(std::clamp(state, slider->minimum(), slider->maximum()));
  } else if (found->kind == GadgetKind::CheckBox) {
    const QSignalBlocker quiet(found->widget);
    static_cast<QCheckBox*>(found->widget)->setChecked(state != 0);
  }
}

int GadgetState(int gadget) {
  Gadget* found = FindGadget(gadget);
  if (found == nullptr) return 0;
  if (found->kind == GadgetKind::Trackbar) return static_cast<QSlider*>(found->widget)->value();
  if (found->kind == GadgetKind::CheckBox)
    return static_cast<QCheckBox*>(found->widget)->isChecked() ? 1 : 0;
  return 0;
}

void SetGadgetTooltip(int gadget, const std::u16string& text) {
  Gadget* found = FindGadget(gadget);
  if (found == nullptr) return;
  found->widget->setToolTip(linux_backend::ToQt(text));
  // A picture has no text for a screen reader to say: the tooltip names the button.
  if (found->kind == GadgetKind::ImageButton)
    found->widget->setAccessibleName(linux_backend::ToQt(text));
}

int LoadBmpImage(const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return 0;
  const QImage image = QImage::fromData(bytes, static_cast<int>(size), "BMP");
  if (image.isNull()) return 0;
  Toolkit& toolkit = State();
  const int number = toolkit.nextImage++;
  toolkit.images[number] = image;
  return number;
}

}  // namespace platform
