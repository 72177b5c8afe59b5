cmake_minimum_required(VERSION 3.25)
# Fails when a slot is filled with a function the slot's own caller could call plainly: a fill
# (`bag().slot = ...;` in app/, or in any other source outside the tests) whose body calls only
# functions declared at or below the layer of the header that declares the slot's bag (the layer
# order is Q7N_LAYERS in CMakeLists.txt). Such a slot is a plain call in disguise. A fill that also
# needs something of an upper layer (a function or shared variable declared in app/ or in a layer
# above the bag, a function the filling file defines itself) is left alone.
#
# A called name is placed by the headers outside app/ and tests that declare it at the start of a
# line, a static member call by the header that defines its class. A name declared in several
# headers of different layers is placed by the headers the fill's file includes, and left unplaced
# when those do not settle it. Member calls are never placed. The script rather misses a fill than
# reports one that needs the upper layer.
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "FillLayers needs SOURCE_DIR")
endif()

# The fills still made this way, by bag and slot. The list only shrinks: a fill found that is not
# in it fails, and so does an entry that no longer names such a fill.
set(accepted
    checks.chipPanels.gridCheckNG_Rect
    checks.chipPanels.gridGlobal_match
    checks.measure.flexiPCB.displayResult
    checks.color.replaceColorEdit.cameraWindowPort
    files.barcode.hasNumberOfFile
    files.camera.getDOALSysRestrainLevel
    files.panels.saveImage
    files.programList.beep
    files.shell.addRecentFile
    files.shell.userLevel
    files.variations.addObjectId
    files.variations.closeVariation
    files.variations.isVariationFile
    files.variations.loadVariationFile
    files.variations.saveVariationFile
    inspection.codeReading.MatchNumberOfFile
    inspection.codeReading.MatchNumberOfFile2
    inspection.codeReading.MatchNumberOfFile3
    machine.errorReport.SetLoaderButton
    machine.fixedPositions.UpDateLoaderButtons
    machine.loader.getBarCode_Keyboard
    machine.serialMonitor.addDatas
    matching.boardView.realToPixel
    model.pack.fillPath
    model.pack.makeErrPic
    model.stampPalette.listSeparator
    model.store.pictureToJpeg
    model.store.turnPicture)

# The layer order (bottom up) and the layer of a path: its longest layer folder.
file(READ ${SOURCE_DIR}/CMakeLists.txt top)
string(REGEX MATCH "set\\(Q7N_LAYERS[^)]*\\)" layers "${top}")
string(REGEX REPLACE "^set\\(Q7N_LAYERS|\\)$" "" layers "${layers}")
string(REGEX REPLACE "[ \t\r\n]+" ";" layers "${layers}")
list(FILTER layers EXCLUDE REGEX "^$")
function(layer_of path out)
    set(best -1)
    set(bestLength 0)
    set(i 0)
    foreach(layer ${layers})
        string(LENGTH "${layer}" n)
        if(path MATCHES "^${layer}/" AND n GREATER bestLength)
            set(best ${i})
            set(bestLength ${n})
        endif()
        math(EXPR i "${i} + 1")
    endforeach()
    set(${out} ${best} PARENT_SCOPE)
endfunction()

# Square brackets and semicolons would split or group list items: the text of a file is read with
# brackets as "<" ">" and semicolons as this character.
string(ASCII 1 semicolon)

set(roots platform imaging model review files database editor ui service machine camera checks inspection
          teach calibration sim)
set(headers "")
foreach(dir ${roots})
    if(IS_DIRECTORY ${SOURCE_DIR}/${dir})
        file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.h)
        list(APPEND headers ${found})
    endif()
endforeach()
list(FILTER headers EXCLUDE REGEX "(^|/)tests/")

# The bags: each struct naming itself with kHookBag, reached as Hooks<Struct>::get() or through an
# accessor `inline Struct& accessor() {`. The key of a bag is "type.<Struct>" or "acc.<accessor>";
# each key holds the headers that declare it.
set(declPattern "^[A-Za-z][A-Za-z0-9_:<>, *&]*[ *&]([A-Za-z_][A-Za-z0-9_]*)\\(")
set(classPattern "^(class|struct) ([A-Za-z_][A-Za-z0-9_]*)( final)?( : [^{;]*)? {")
foreach(h ${headers})
    # The layer of each header, found once per folder.
    get_filename_component(dir ${h} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${dir}" dirId)
    if(NOT DEFINED dirLayer_${dirId})
        layer_of(${h} dirLayer_${dirId})
    endif()
    set(layer ${dirLayer_${dirId}})
    set(headerLayer_${h} ${layer})
    file(READ ${SOURCE_DIR}/${h} content)
    if(content MATCHES "kHookBag = \"")
        string(REGEX MATCHALL "struct [A-Za-z_][A-Za-z0-9_]* {[ \t\r\n]*static constexpr const char\\* kHookBag = \"[^\"]*\""
                     structs "${content}")
        foreach(s ${structs})
            string(REGEX REPLACE "^struct ([A-Za-z0-9_]+) .*kHookBag = \"([^\"]*)\"" "\\1;\\2" pair "${s}")
            list(GET pair 0 type)
            list(GET pair 1 name)
            list(APPEND bagHeaders_type.${type} ${h})
            set(bagName_${h}_${type} ${name})
        endforeach()
        string(REGEX MATCHALL "\n(inline )?[A-Za-z_][A-Za-z0-9_]*& [A-Za-z_][A-Za-z0-9_]*\\(\\)( {|;)" accessors "${content}")
        foreach(a ${accessors})
            string(REGEX REPLACE "^\n(inline )?([A-Za-z0-9_]+)& ([A-Za-z0-9_]+).*" "\\2;\\3" pair "${a}")
            list(GET pair 0 type)
            list(GET pair 1 accessor)
            if(DEFINED bagName_${h}_${type})
                list(APPEND bagHeaders_acc.${accessor} ${h})
                set(bagType_${h}_${accessor} ${type})
                list(APPEND accessorNames ${accessor})
            endif()
        endforeach()
    endif()
    # The classes the header defines, whose static members a fill may call (`Class::member(`).
    file(STRINGS ${SOURCE_DIR}/${h} classes REGEX "${classPattern}")
    foreach(c ${classes})
        string(REGEX REPLACE "${classPattern}.*" "\\2" c "${c}")
        list(APPEND classHeaders_${c} ${h})
    endforeach()
    file(STRINGS ${SOURCE_DIR}/${h} decls REGEX "${declPattern}")
    foreach(d ${decls})
        string(REGEX REPLACE "${declPattern}.*" "\\1" fn "${d}")
        list(APPEND fnHeaders_${fn} ${h})
    endforeach()
endforeach()

# Names the application declares in its own headers.
file(GLOB appHeaders RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/*.h)
foreach(h ${appHeaders})
    file(STRINGS ${SOURCE_DIR}/${h} decls REGEX "${declPattern}")
    foreach(d ${decls})
        string(REGEX REPLACE "${declPattern}.*" "\\1" fn "${d}")
        set(appFunction_${fn} TRUE)
    endforeach()
endforeach()

# The shared variables the headers declare (`extern T name;`), by layer; a fill that reads one of
# the application's or of a layer above the bag needs the upper layer.
set(externPattern "^extern [^(]*[ *&]([A-Za-z_][A-Za-z0-9_]*)(\\[[^]]*\\])*[ \t]*;")
foreach(h ${headers} ${appHeaders})
    file(STRINGS ${SOURCE_DIR}/${h} decls REGEX "${externPattern}")
    if(h MATCHES "^app/")
        set(layer app)
    else()
        set(layer ${headerLayer_${h}})
    endif()
    foreach(d ${decls})
        # The declaration up to its semicolon, without array bounds or an initialiser.
        string(FIND "${d}" ";" end)
        string(SUBSTRING "${d}" 0 ${end} d)
        string(REGEX REPLACE "=.*" "" d "${d}")
        string(REGEX REPLACE "\\[[^]]*\\]" "" d "${d}")
        string(STRIP "${d}" d)
        string(REGEX REPLACE "^.*[^A-Za-z0-9_]" "" var "${d}")
        list(APPEND variableLayers_${var} ${layer})
    endforeach()
endforeach()

# The layer of a called name seen from a filling file with the given includes: -1 when unplaced,
# "app" when the application's or the file's own.
function(place fn includes out)
    if(appFunction_${fn} OR localFunction_${fn})
        set(${out} app PARENT_SCOPE)
        return()
    endif()
    set(where -1)
    if(DEFINED fnHeaders_${fn})
        set(candidates ${fnHeaders_${fn}})
        set(placed "")
        foreach(h ${candidates})
            list(APPEND placed ${headerLayer_${h}})
        endforeach()
        list(REMOVE_DUPLICATES placed)
        list(LENGTH placed n)
        if(n GREATER 1)
            set(placed "")
            foreach(h ${candidates})
                if(h IN_LIST includes)
                    list(APPEND placed ${headerLayer_${h}})
                endif()
            endforeach()
            list(REMOVE_DUPLICATES placed)
            list(LENGTH placed n)
        endif()
        if(n EQUAL 1)
            set(where ${placed})
        endif()
    endif()
    set(${out} ${where} PARENT_SCOPE)
endfunction()

# The header and name of a bag key, seen from a file with the given includes (no header when the key
# names several bags the includes do not settle).
function(bag_of key includes outHeader outName)
    set(${outHeader} "" PARENT_SCOPE)
    set(candidates ${bagHeaders_${key}})
    list(REMOVE_DUPLICATES candidates)
    list(LENGTH candidates n)
    if(n GREATER 1)
        set(narrowed "")
        foreach(h ${candidates})
            if(h IN_LIST includes)
                list(APPEND narrowed ${h})
            endif()
        endforeach()
        set(candidates ${narrowed})
        list(LENGTH candidates n)
    endif()
    if(NOT n EQUAL 1)
        return()
    endif()
    string(REGEX REPLACE "^(type|acc)\\." "" id "${key}")
    if(key MATCHES "^acc\\.")
        set(id ${bagType_${candidates}_${id}})
    endif()
    set(${outHeader} ${candidates} PARENT_SCOPE)
    set(${outName} ${bagName_${candidates}_${id}} PARENT_SCOPE)
endfunction()

set(bagExpr "(([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*\\(\\)|([A-Za-z_][A-Za-z0-9_]*::)*Hooks<([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*>::get\\(\\))")
set(found "")
set(foundKeys "")
# The files that fill slots: the application's, and any other source outside the tests (a library
# that fills a bag of its own or of a layer below is held to the same rule).
file(GLOB fillFiles RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/*.cpp)
foreach(dir ${roots})
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "(^|/)tests/")
    list(APPEND fillFiles ${sources})
endforeach()
foreach(f ${fillFiles})
    file(READ ${SOURCE_DIR}/${f} content)
    if(NOT content MATCHES "\\.[A-Za-z_][A-Za-z0-9_]* = (\\[|&?[A-Za-z_:]+;)")
        continue()
    endif()
    # The includes of the file, and the functions it defines itself at the start of a line.
    string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${content}")
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" includes "${includes}")
    string(REGEX MATCHALL "\n[A-Za-z][A-Za-z0-9_:<>, *&]*[ *&][A-Za-z_][A-Za-z0-9_]*\\([^;]*\\) (const )?{" defined "${content}")
    set(local "")
    foreach(d ${defined})
        string(REGEX REPLACE "\\(.*" "" d "${d}")
        string(REGEX REPLACE ".*[ *&:]" "" d "${d}")
        set(localFunction_${d} TRUE)
        list(APPEND local ${d})
    endforeach()

    # Each line that starts `auto& name = ` or `target.slot = ` begins a piece of the file; the
    # rest of the file is not looked at.
    file(READ ${SOURCE_DIR}/${f} text)
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REPLACE "\\" "/" text "${text}")
    string(REPLACE ";" "${semicolon}" text "${text}")
    string(REPLACE "[" "<" text "${text}")
    string(REPLACE "]" ">" text "${text}")
    string(REGEX REPLACE "\n([ \t]*(auto& [A-Za-z_][A-Za-z0-9_]* = |[A-Za-z_][A-Za-z0-9_:<>]*(\\(\\))?\\.[A-Za-z_][A-Za-z0-9_]* = ))"
                         ";\\1" pieces "${text}")
    list(REMOVE_AT pieces 0)
    foreach(piece IN LISTS pieces)
        # An alias of a bag: `auto& name = <bag>;`.
        if(piece MATCHES "^[ \t]*auto& ([A-Za-z_][A-Za-z0-9_]*) = ${bagExpr}${semicolon}")
            set(var ${CMAKE_MATCH_1})
            set(expr ${CMAKE_MATCH_2})
            if(expr MATCHES "Hooks<([A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)>::get")
                set(alias_${var} type.${CMAKE_MATCH_2})
            elseif(expr MATCHES "([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
                set(alias_${var} acc.${CMAKE_MATCH_1})
            endif()
            list(APPEND aliases ${var})
            continue()
        endif()
        if(NOT piece MATCHES "^[ \t]*([A-Za-z_][A-Za-z0-9_:<>]*(\\(\\))?)\\.([A-Za-z_][A-Za-z0-9_]*) = ")
            continue()
        endif()
        set(target ${CMAKE_MATCH_1})
        set(slot ${CMAKE_MATCH_3})
        set(key "")
        if(target MATCHES "Hooks<([A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)>::get\\(\\)$")
            set(key type.${CMAKE_MATCH_2})
        elseif(target MATCHES "^([A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
            set(key acc.${CMAKE_MATCH_2})
        elseif(DEFINED alias_${target})
            set(key ${alias_${target}})
        endif()
        if(key STREQUAL "" OR NOT DEFINED bagHeaders_${key})
            continue()
        endif()
        # The fill runs to the end of the line where its braces close after a semicolon.
        string(FIND "${piece}" " = " start)
        math(EXPR start "${start} + 3")
        string(SUBSTRING "${piece}" ${start} -1 rest)
        set(body "")
        set(complete FALSE)
        while(NOT rest STREQUAL "")
            string(FIND "${rest}" "\n" end)
            if(end EQUAL -1)
                set(line "${rest}")
                set(rest "")
            else()
                string(SUBSTRING "${rest}" 0 ${end} line)
                math(EXPR end "${end} + 1")
                string(SUBSTRING "${rest}" ${end} -1 rest)
            endif()
            string(APPEND body " ${line}")
            string(REGEX MATCHALL "{" opened "${body}")
            string(REGEX MATCHALL "}" closed "${body}")
            list(LENGTH opened nOpened)
            list(LENGTH closed nClosed)
            if(nOpened EQUAL nClosed AND body MATCHES "${semicolon}[ \t]*$")
                set(complete TRUE)
                break()
            endif()
        endwhile()
        if(NOT complete)
            continue()
        endif()
        string(STRIP "${body}" body)

        bag_of(${key} "${includes}" bagHeader bagName)
        if(bagHeader STREQUAL "")
            continue()
        endif()
        set(bagLayer ${headerLayer_${bagHeader}})
        # A function named as the fill stands for its call.
        if(body MATCHES "^&?([A-Za-z_][A-Za-z0-9_]*::)*([A-Za-z_][A-Za-z0-9_]*)[ \t]*${semicolon}")
            set(body "${CMAKE_MATCH_2}(")
        endif()
        # The called names, without member calls.
        string(REGEX MATCHALL "[^.>A-Za-z0-9_:](::)?([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(" calls
                     " ${body}")
        set(below "")
        set(above FALSE)
        # Locals made with parentheses (`std::string text(...)`) are no calls.
        string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*>?[ \t*&]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(" declared "${body}")
        set(locals "")
        foreach(d ${declared})
            if(NOT d MATCHES "^(return|else|new|delete|case|throw|co_return|not|and|or)[ \t]")
                string(REGEX REPLACE "^.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\($" "\\1" d "${d}")
                list(APPEND locals ${d})
            endif()
        endforeach()
        # Names used as values: not a member, a qualifier or one of the lambda's own parameters.
        string(REGEX MATCH "^[^{]*" parameters "${body}")
        string(REGEX MATCHALL "[^.>A-Za-z0-9_:](::)?[A-Za-z_][A-Za-z0-9_]*:?" names " ${body}")
        foreach(v ${names})
            if(v MATCHES ":$")
                continue()
            endif()
            string(REGEX REPLACE "^.*[^A-Za-z0-9_]" "" v "${v}")
            if(parameters MATCHES "[^A-Za-z0-9_]${v}[^A-Za-z0-9_]")
                continue()
            endif()
            if(DEFINED variableLayers_${v})
                foreach(l ${variableLayers_${v}})
                    if(l STREQUAL "app" OR l GREATER bagLayer)
                        set(above TRUE)
                    endif()
                endforeach()
            endif()
        endforeach()
        foreach(c ${calls})
            if(c MATCHES "std::")
                continue()
            endif()
            # A static member of a class lies with the header that defines the class; one of a
            # class defined in no header or in headers of several layers (Qt's, the application's)
            # cannot be placed, and the fill may need what it belongs to.
            if(c MATCHES "([A-Z][A-Za-z0-9_]*)::([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\($")
                set(class ${CMAKE_MATCH_1})
                set(member ${CMAKE_MATCH_2})
                set(where "")
                foreach(h ${classHeaders_${class}})
                    list(APPEND where ${headerLayer_${h}})
                endforeach()
                list(REMOVE_DUPLICATES where)
                list(LENGTH where n)
                if(NOT n EQUAL 1 OR where GREATER bagLayer)
                    set(above TRUE)
                    break()
                endif()
                list(APPEND below ${class}::${member})
                continue()
            endif()
            string(REGEX REPLACE "^.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\($" "\\1" c "${c}")
            if(c IN_LIST accessorNames OR c IN_LIST locals)
                continue()
            endif()
            if(above)
                break()
            endif()
            place(${c} "${includes}" where)
            if(where STREQUAL "app" OR where GREATER bagLayer)
                set(above TRUE)
                break()
            elseif(where GREATER_EQUAL 0)
                list(APPEND below ${c})
            endif()
        endforeach()
        if(NOT above AND below)
            list(REMOVE_DUPLICATES below)
            list(JOIN below ", " calledText)
            list(APPEND found "${f}: ${bagName}.${slot} (${bagHeader}) calls ${calledText}")
            list(APPEND foundKeys "${bagName}.${slot}")
        endif()
    endforeach()
    foreach(d ${local})
        unset(localFunction_${d})
    endforeach()
    foreach(var ${aliases})
        unset(alias_${var})
    endforeach()
    set(aliases "")
endforeach()

list(LENGTH found count)
message("fills of a slot with a function at or below its own layer: ${count}")
foreach(line ${found})
    message("  ${line}")
endforeach()

set(faults "")
foreach(line ${found})
    string(REGEX REPLACE "^[^:]*: ([^ ]+) .*" "\\1" key "${line}")
    if(NOT key IN_LIST accepted)
        list(APPEND faults "${line}")
    endif()
endforeach()
foreach(key ${accepted})
    if(NOT key IN_LIST foundKeys)
        list(APPEND faults "${key} is accepted but no longer filled with a function at or below its layer")
    endif()
endforeach()
if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "fills that a plain call should replace:\n  ${text}")
endif()
