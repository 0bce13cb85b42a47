# The FreeCAD add-on: installed into FreeCAD's module folder where FreeCAD is present.
# FreeCAD reads its system modules from <prefix>/share/freecad/Mod (Debian: /usr/share/...);
# for one user only, point KINEMO_FREECAD_MOD_DIR at ~/.local/share/FreeCAD/Mod.
find_program(KINEMO_FREECADCMD freecadcmd)
if(KINEMO_FREECADCMD)
  include(GNUInstallDirs)
  set(KINEMO_FREECAD_MOD_DIR "${CMAKE_INSTALL_DATADIR}/freecad/Mod"
    CACHE PATH "Folder of FreeCAD modules the Kinemo add-on is installed into")
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/freecad/Kinemo
    DESTINATION ${KINEMO_FREECAD_MOD_DIR}
    FILES_MATCHING PATTERN "*.py"
    PATTERN "__pycache__" EXCLUDE)
  message(STATUS "FreeCAD add-on: installed into ${KINEMO_FREECAD_MOD_DIR}/Kinemo")
else()
  message(STATUS "FreeCAD add-on: freecadcmd not found, not installed")
endif()
