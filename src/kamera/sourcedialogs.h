#pragma once

class QWidget;
class TFrameSource;

// The property dialogs of the current device: its own controls (brightness, contrast, ...),
// changed as the user moves them; and the stream's size, pixel format and frame rate, set on OK.
namespace SourceDialogs {
void ExecDeviceDialog(TFrameSource& source, QWidget* parent);
void ExecStreamDialog(TFrameSource& source, QWidget* parent);
} // namespace SourceDialogs
