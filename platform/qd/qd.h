// The drawing layer of ports on bitmap contexts (GPort), its contexts and images, and the view
// ports of the main window.
#pragma once

#include "platform/qd/cg_context.h"
#include "platform/qd/cg_font_text.h"
#include "platform/qd/cg_turned_images.h"
#include "platform/qd/cg_types.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/gport.h"
#include "platform/qd/image_source.h"
#include "platform/qd/marks.h"
#include "platform/qd/ns_images.h"
#include "platform/qd/pictures.h"
#include "platform/qd/region_masks.h"
#include "platform/qd/snapshot_files.h"
#include "platform/qd/view_ports.h"
