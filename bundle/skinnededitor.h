#pragma once
// The instance's view: the skinned plug-in editor, with the skin named in
// the user's settings ("Skin") looked for in the user's and the computer's
// "skins" folders, then in the bundle's resources. Installed as the
// instance's editor when the module makes its first instance.
namespace QX {

void installSkinnedEditor();

} // namespace QX
