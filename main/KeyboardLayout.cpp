// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "KeyboardLayout.h"

#include "HotKeys.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QTimer>

#ifdef OZV_HAVE_XKB_X11
#include <QtGui/qguiapplication_platform.h>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#endif

namespace ozv {

namespace {
#ifdef OZV_HAVE_XKB_X11
// The keyboard extension's events, told apart by the byte after the response type.
constexpr uint8_t kNewKeyboardNotify = 0, kMapNotify = 1, kStateNotify = 2;
// A state notification carries the group (the active layout) at this byte.
constexpr int kStateGroupOffset = 13;
// The X key codes of the number-row keys 1..9, 0 (evdev codes 2..11, plus 8).
constexpr xkb_keycode_t kFirstDigitKey = 10;
#endif
} // namespace

TKeyboardLayout::TKeyboardLayout(QObject* parent) : QObject(parent)
{
#ifdef OZV_HAVE_XKB_X11
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        m_connection = x11->connection();
    if (m_connection) {
        const char* name = "XKEYBOARD";
        const xcb_query_extension_cookie_t cookie =
            xcb_query_extension(m_connection, uint16_t(std::strlen(name)), name);
        if (xcb_query_extension_reply_t* reply =
                xcb_query_extension_reply(m_connection, cookie, nullptr)) {
            if (reply->present) m_xkbEvent = reply->first_event;
            std::free(reply);
        }
        if (m_xkbEvent >= 0) qGuiApp->installNativeEventFilter(this);
    }
#endif
    m_numberRow = readServerLayout();
    if (m_numberRow.isEmpty())
        m_numberRow = QGuiApplication::inputMethod()->locale().language() == QLocale::Czech
                          ? kCzechNumberRow
                          : QStringLiteral("1234567890");
}

TKeyboardLayout::~TKeyboardLayout()
{
    if (m_xkbEvent >= 0 && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool TKeyboardLayout::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#ifdef OZV_HAVE_XKB_X11
    if (m_xkbEvent < 0 || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const uint8_t*>(message);
    if ((event[0] & 0x7f) != m_xkbEvent) return false;
    const uint8_t kind = event[1];
    // Every Shift or Ctrl press sends a state notification; only a new group matters here.
    if (kind == kStateNotify && event[kStateGroupOffset] == m_group) return false;
    if (kind != kNewKeyboardNotify && kind != kMapNotify && kind != kStateNotify) return false;
    if (!m_queued) {
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            readLayout();
        });
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false; // the toolkit keeps its own keyboard state from the same events
}

void TKeyboardLayout::readLayout()
{
    const QString row = readServerLayout();
    if (row.isEmpty() || row == m_numberRow) return;
    m_numberRow = row;
    emit changed(row);
}

QString TKeyboardLayout::readServerLayout()
{
#ifdef OZV_HAVE_XKB_X11
    if (!m_connection || m_xkbEvent < 0) return {};
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref);
    if (!context) return {};
    const int32_t device = xkb_x11_get_core_keyboard_device_id(m_connection);
    if (device < 0) return {};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_x11_keymap_new_from_device(context.get(), m_connection, device,
                                       XKB_KEYMAP_COMPILE_NO_FLAGS),
        &xkb_keymap_unref);
    if (!keymap) return {};
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(
        xkb_x11_state_new_from_device(keymap.get(), m_connection, device), &xkb_state_unref);
    if (!state) return {};
    m_group = int(xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE) & 0xff);
    QString row;
    for (xkb_keycode_t key = kFirstDigitKey; key < kFirstDigitKey + 10; ++key) {
        const xkb_layout_index_t layout = xkb_state_key_get_layout(state.get(), key);
        const xkb_keysym_t* syms = nullptr;
        const int count =
            layout == XKB_LAYOUT_INVALID
                ? 0
                : xkb_keymap_key_get_syms_by_level(keymap.get(), key, layout, 0, &syms);
        const uint32_t code = count == 1 ? xkb_keysym_to_utf32(syms[0]) : 0;
        row += code >= 0x20 && code < 0x10000 && QChar::isPrint(char32_t(code))
                   ? QChar(char16_t(code))
                   : QChar();
    }
    return row;
#else
    return {};
#endif
}

} // namespace ozv
