#pragma once

#include "mail/mail_settings.h"

namespace corvalind::testing {

// The settings with a stand-in for the server's part of a mail through the shop's own server: it sends the message
// itself, through the settings the mail was framed with, password included, as the server does with the ones it
// stores. For tests of what the mail code composes and how a failed send shows; shop_mail_relay_test.cpp and the
// settings page's test send through the real server.
mail::MailSettings withShopRelayStandIn(mail::MailSettings settings);

} // namespace corvalind::testing
