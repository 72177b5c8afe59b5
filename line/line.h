// The links to other machines: the review server's LAN link and its streamer daemon's client, the
// remote-control packets, entry points and client.
#pragma once

#include "line/lan_header.h"
#include "line/lan_link.h"
#include "line/lan_reply.h"
#include "line/line_registration.h"
#include "line/remote_control.h"
#include "line/remote_control_client.h"
#include "line/remote_control_packets.h"
#include "line/streamer_client.h"
