// What went wrong with a file the toolkit read or wrote, in Polish: the
// toolkit's own description is in the system's words. Only the toolkit's core
// types are used here; the package library itself does not include this.
#pragma once

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <string>

namespace heliodex {

inline std::string file_error_text(const QFileDevice& file) {
    switch (file.error()) {
    case QFileDevice::OpenError: {
        // The toolkit keeps the system's reason only as English text: the
        // usual reasons are looked up again.
        const QFileInfo info(file.fileName());
        if (!info.absoluteDir().exists()) return "folder nie istnieje";
        if (info.isDir()) return "to folder, a nie plik";
        return "brak dostępu do pliku";
    }
    case QFileDevice::PermissionsError: return "brak uprawnień";
    case QFileDevice::ReadError: return "błąd odczytu";
    case QFileDevice::WriteError: return "błąd zapisu";
    case QFileDevice::ResourceError: return "brak miejsca na dysku lub zasobów systemu";
    case QFileDevice::RenameError: return "nie można zastąpić pliku docelowego";
    case QFileDevice::RemoveError: return "nie można usunąć pliku";
    case QFileDevice::CopyError: return "nie można skopiować pliku";
    case QFileDevice::ResizeError: return "nie można zmienić rozmiaru pliku";
    case QFileDevice::PositionError: return "błąd przesunięcia w pliku";
    case QFileDevice::AbortError: return "zapis przerwany";
    case QFileDevice::TimeOutError: return "przekroczono czas oczekiwania";
    case QFileDevice::NoError:
    case QFileDevice::FatalError:
    case QFileDevice::UnspecifiedError: break;
    }
    return "nieznany błąd pliku";
}

}  // namespace heliodex
