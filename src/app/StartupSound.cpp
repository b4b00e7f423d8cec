#include "app/StartupSound.h"

#include <QFileInfo>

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

DesktopStartupSound::~DesktopStartupSound()
{
#ifdef SKALVOR_HAVE_CANBERRA
    if (m_context)
        ca_context_destroy(static_cast<ca_context *>(m_context));
#endif
}

void DesktopStartupSound::playInBackground(const QString &nativePath)
{
#ifdef SKALVOR_HAVE_CANBERRA
    if (!m_context) {
#ifdef SKALVOR_HAVE_ALSA
        snd_lib_error_set_handler(ignoreAlsaComplaint);
#endif
        ca_context *context = nullptr;
        if (ca_context_create(&context) != CA_SUCCESS)
            return;
        m_context = context;
    }
    auto *context = static_cast<ca_context *>(m_context);
    // The result is not looked at: start-up never depends on the sound.
    if (!nativePath.isEmpty()) {
        const QByteArray file = QFile::encodeName(nativePath);
        if (ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, file.constData(), nullptr) ==
            CA_SUCCESS)
            return;
    }
    ca_context_play(context, 0, CA_PROP_EVENT_ID, "bell", nullptr);
#else
    (void)nativePath;
#endif
}
