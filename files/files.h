// Program and stamp-library files: the stored byte order of program records, the program file
// format, saving and loading a program, repairs and completion after loading, screen pictures, the
// program open panel, the layer's program state, stamp dictionaries and identity, stamp-library
// files and the uuid dictionary files.
#pragma once

#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/hd_image_layout.h"
#include "files/inspection_name.h"
#include "files/load_completion.h"
#include "files/model_variation.h"
#include "files/open_panel.h"
#include "files/program_file.h"
#include "files/program_list.h"
#include "files/program_load.h"
#include "files/program_records.h"
#include "files/program_repair.h"
#include "files/program_save.h"
#include "files/program_state.h"
#include "files/program_writer.h"
#include "files/recent_files.h"
#include "files/record_convert.h"
#include "files/stamp_dictionary.h"
#include "files/stamp_identity.h"
#include "files/stamp_library.h"
#include "files/stamp_reference_pictures.h"
#include "files/stamp_reference_registration.h"
#include "files/uuid_dict_file.h"
#include "files/variation_csv.h"
#include "files/variation_menu.h"
#include "files/version_resource.h"
#include "files/world_ids.h"
