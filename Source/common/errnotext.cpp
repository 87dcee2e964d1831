/*
 * Turns an errno value into a Hungarian phrase that callers put inside a longer message, as in
 * "... (hozzáférés megtagadva)". It depends on its argument alone and does not read errno, so a
 * caller has to save errno before building the rest of the message.
 */
#include <cerrno>
#include <string>

#include "common/errors.h"

namespace kv {

std::string ErrnoText(int err) {
  switch (err) {
    case EACCES: return "hozzáférés megtagadva";
    case EPERM: return "a művelet nem engedélyezett";
    case ENOENT: return "nincs ilyen fájl vagy mappa";
    case EROFS: return "a fájlrendszer csak olvasható";
    case ENOSPC: return "nincs több szabad hely az eszközön";
    case EDQUOT: return "elfogyott a lemezkvóta";
    case EFBIG: return "a fájl túl nagy";
    case EEXIST: return "a fájl már létezik";
    case EISDIR: return "ez egy mappa";
    case ENOTDIR: return "az elérési út egy tagja nem mappa";
    case ENOTEMPTY: return "a mappa nem üres";
    case ENAMETOOLONG: return "a fájlnév túl hosszú";
    case ELOOP: return "túl sok egymásra mutató hivatkozás";
    // EMFILE is the limit of the process and ENFILE that of the whole system; the user reads the
    // same text for both.
    case EMFILE:
    case ENFILE: return "túl sok a megnyitott fájl";
    case EIO: return "adatátviteli (be- és kimeneti) hiba";
    case EBUSY: return "az eszköz vagy az erőforrás foglalt";
    case ETXTBSY: return "a fájlt egy futó program használja";
    case EXDEV: return "a fájl nem helyezhető át másik fájlrendszerre";
    case EINVAL: return "érvénytelen paraméter";
    case ENOMEM: return "nincs elég memória";
    case EAGAIN: return "az erőforrás átmenetileg nem érhető el";
    case EINTR: return "a műveletet megszakították";
    case ENODEV:
    case ENXIO: return "nincs ilyen eszköz";
    case ESTALE: return "a hálózati fájl már nem érhető el";
    case ENOLCK: return "a fájl nem zárolható";
    case ENOSYS:
    case EOPNOTSUPP: return "a fájlrendszer nem támogatja a műveletet";
    // Keeps the number, so an unlisted error can still be told apart when a user quotes the
    // message.
    default: return "rendszerhiba (" + std::to_string(err) + ")";
  }
}

}  // namespace kv
