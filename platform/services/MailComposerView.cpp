// The screen of the mail composer stand-in: what the mail holds, drawn as plain views, with the two
// buttons a person answers it with.

#include <algorithm>
#include <string>

#include "platform/services/MailComposer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace platform {

namespace {

using namespace ui;

constexpr double kBarHeight = 44;
constexpr double kMargin = 12;
constexpr double kLineHeight = 30;
constexpr double kButtonWidth = 80;

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

// Lays its rows out top to bottom at the view's width.
class ComposerView final : public View {
public:
    std::string typeName() const override { return "MailComposerView"; }
    void layoutSubviews() override {
        const double width = bounds().width();
        // Shown full screen, the composer starts below the status bar and the sensor housing, and keeps its
        // rows clear of a turned phone's housing and of the home indicator.
        const EdgeInsets safe = safeAreaInsetsOn(*this);
        double top = safe.top;
        if (window() && !Application::shared().isStatusBarHidden())
            top = std::max(top, Application::shared().statusBarHeight() - convertPointTo({0, 0}, nullptr).y);
        // Where the safe area reaches under it, the bar's background does too.
        const double under = safe.top > 0 ? top : 0;
        const double inner = std::max(0.0, width - safe.left - safe.right);
        double y = top;
        for (const auto& v : subviews()) {
            if (v->tag() == 1) { // the bar
                v->setFrame({0, top - under, width, kBarHeight + under});
                for (const auto& b : v->subviews()) {
                    if (b->tag() == 2) b->setFrame({safe.left + kMargin, under, kButtonWidth, kBarHeight});
                    if (b->tag() == 3)
                        b->setFrame(
                            {safe.left + inner - kMargin - kButtonWidth, under, kButtonWidth, kBarHeight});
                    if (b->tag() == 4)
                        b->setFrame({safe.left + kButtonWidth + kMargin, under,
                                     std::max(0.0, inner - 2 * (kButtonWidth + kMargin)), kBarHeight});
                }
                y = top + kBarHeight + 4;
                continue;
            }
            const double height = v->tag() == 5
                                      ? std::max(kLineHeight, bounds().height() - safe.bottom - y - kMargin)
                                      : kLineHeight;
            v->setFrame({safe.left + kMargin, y, std::max(0.0, inner - 2 * kMargin), height});
            y += kLineHeight;
        }
    }
};

std::shared_ptr<Label> line(const std::string& text, const std::string& id) {
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(Font::system(15));
    label->setAccessibilityIdentifier(id);
    return label;
}

} // namespace

void MailComposer::loadView() {
    auto root = std::make_shared<ComposerView>();
    root->setBackgroundColor(Color::system(SystemColor::SystemBackground));
    std::weak_ptr<ViewController> weakSelf = weak_from_this();

    // The bar takes the appearance's colours as the platform's other bars do: light grey under dark text,
    // near black under white text; both follow a switch of appearance while the composer shows.
    auto bar = std::make_shared<View>();
    bar->setTag(1);
    bar->setBackgroundColor(Color::adaptive(Color::white(0.96), Color::rgb255(30, 30, 30)));
    auto cancelButton = std::make_shared<Button>();
    cancelButton->setTag(2);
    cancelButton->setTitle("Cancel");
    cancelButton->setTitleColor(Color::system(SystemColor::SystemBlue));
    cancelButton->setAccessibilityIdentifier("mailCancel");
    cancelButton->addAction(ui::ControlEvent::TouchUpInside, "cancel:", [weakSelf](ui::Control&) {
        if (auto self = std::dynamic_pointer_cast<MailComposer>(weakSelf.lock())) self->cancel();
    });
    auto sendButton = std::make_shared<Button>();
    sendButton->setTag(3);
    sendButton->setTitle("Send");
    sendButton->setTitleColor(Color::system(SystemColor::SystemBlue));
    sendButton->setTitleFont(Font::boldSystem(15));
    sendButton->setAccessibilityIdentifier("mailSend");
    sendButton->addAction(ui::ControlEvent::TouchUpInside, "send:", [weakSelf](ui::Control&) {
        if (auto self = std::dynamic_pointer_cast<MailComposer>(weakSelf.lock())) self->send();
    });
    auto title = std::make_shared<Label>();
    title->setTag(4);
    title->setText(m_message.subject.empty() ? "New Message" : m_message.subject);
    title->setFont(Font::boldSystem(17));
    title->setTextAlignment(TextAlignment::Center);
    bar->addSubview(cancelButton);
    bar->addSubview(sendButton);
    bar->addSubview(title);
    root->addSubview(bar);

    root->addSubview(line("To: " + joined(m_message.to), "mailTo"));
    if (!m_message.cc.empty()) root->addSubview(line("Cc: " + joined(m_message.cc), "mailCc"));
    root->addSubview(line("Subject: " + m_message.subject, "mailSubject"));
    for (const auto& attachment : m_message.attachments)
        root->addSubview(line("Attachment: " + attachment.fileName, "mailAttachment"));
    // The body is the person's to write: what they type is the mail's text (a plain-text body).
    auto body = std::make_shared<TextView>();
    body->setTag(5);
    body->setText(m_message.body);
    body->setFont(Font::system(15));
    body->setEditable(!m_message.bodyIsHtml);
    body->setAccessibilityIdentifier("mailBody");
    body->onTextChanged = [weakSelf](TextView& view) {
        if (auto self = std::dynamic_pointer_cast<MailComposer>(weakSelf.lock()))
            self->setMessageBody(view.text(), false);
    };
    root->addSubview(body);
    setView(root);
}

} // namespace platform
