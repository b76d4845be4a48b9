// Engine values the object operations use. They equal the namespace constants
// of the same names (LOGIC_OBJECT_*, RESULT_*, FOID_*), which are the
// engine's; the operations use them directly so a lookup costs nothing and
// does not depend on the order in which the namespace is filled.
#pragma once

namespace zolk::engine {

inline constexpr int kLogicObjectDefault = 0;  // LOGIC_OBJECT_DEFAULT
inline constexpr int kLogicObjectSpace = 2;    // LOGIC_OBJECT_SPACE

inline constexpr int kResultNotFound = 10001;  // RESULT_NOT_FOUND

inline constexpr double kFoidGuiObject = 65555;      // FOID_GUI_OBJECT
inline constexpr double kFoid3DObject = 65551;       // FOID_3D_OBJECT
inline constexpr double kFoidButton = 65565;         // FOID_BUTTON
inline constexpr double kFoidView = 65556;           // FOID_VIEW
inline constexpr double kFoidListBox = 65562;        // FOID_LIST_BOX
inline constexpr double kFoidScrollBar = 65564;      // FOID_SCROLL_BAR
inline constexpr double kFoidFrame = 65552;          // FOID_FRAME
inline constexpr double kFoidFrameBase = 65553;      // FOID_FRAME_BASE
inline constexpr double kFoidEditBox = 65567;        // FOID_EDIT_BOX
inline constexpr double kFoidWindow = 65559;         // FOID_WINDOW
inline constexpr double kFoidSubWindow = 65560;      // FOID_SUBWINDOW
inline constexpr double kFoidTabHeader = 65566;      // FOID_TAB_HEADER
inline constexpr double kFoid3DCamera = 65557;       // FOID_3D_CAMERA
inline constexpr double kFoid3DLight = 65558;        // FOID_3D_LIGHT
inline constexpr double kFoidTerrainObject = 65581;  // FOID_TERRAIN_OBJECT
inline constexpr double kFoidScriptLoader = 65571;   // FOID_SCRIPTLOADER

}  // namespace zolk::engine
