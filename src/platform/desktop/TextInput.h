#pragma once
// The desktop keyboard's side of the text field (see TextInput.cpp).
namespace desktop {

// True once after an Escape press went to a focused text field: the window then leaves that
// key's release alone instead of sending the back key.
bool takeEscapeRelease();

}  // namespace desktop
