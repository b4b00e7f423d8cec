#include "app/StartupSound.h"

#include "library/LibraryTask.h"

#include <QFile>

#ifdef SKALVOR_HAVE_CANBERRA
#include <canberra.h>
#endif
#ifdef SKALVOR_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {

#ifdef SKALVOR_HAVE_ALSA
// ALSA writes eight lines to stderr when a machine has no sound card; the start-up sound is
// optional, so that is not worth a word.
void ignoreAlsaComplaint(const char *, int, const char *, int, const char *, ...) {}
#endif

} // namespace

void DesktopStartupSound::playInBackground(const QString &nativePath)
{
#ifdef SKALVOR_HAVE_CANBERRA
    LibraryTask::start([nativePath] {
#ifdef SKALVOR_HAVE_ALSA
        snd_lib_error_set_handler(ignoreAlsaComplaint);
#endif
        // Kept for the rest of the program: destroying it would cut the sound short.
        static ca_context *context = nullptr;
        if (!context && ca_context_create(&context) != CA_SUCCESS) {
            context = nullptr;
            return;
        }
        // The result is not looked at: start-up never depends on the sound.
        if (!nativePath.isEmpty()) {
            const QByteArray file = QFile::encodeName(nativePath);
            if (ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, file.constData(), nullptr) ==
                CA_SUCCESS)
                return;
        }
        ca_context_play(context, 0, CA_PROP_EVENT_ID, "bell", nullptr);
    });
#else
    (void)nativePath;
#endif
}
