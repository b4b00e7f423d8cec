// StartupSound: plays a wave file in the background; a missing or unplayable file never fails.
#pragma once

#include <QString>

class StartupSound
{
  public:
    virtual ~StartupSound() = default;
    // Returns at once; plays the desktop's default alert when the file cannot be played. The
    // path names a file the caller found, or is empty: the library is not looked at here.
    virtual void playInBackground(const QString &nativePath) = 0;
};

// Hands the file to the desktop's sound service on a library thread: the service opens the file
// where it is called, and the library may be a share that does not answer.
class DesktopStartupSound : public StartupSound
{
  public:
    void playInBackground(const QString &nativePath) override;
};

// Plays nothing: for tools that start the window without a sound.
class SilentStartupSound : public StartupSound
{
  public:
    void playInBackground(const QString &) override {}
};
