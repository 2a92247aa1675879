// Windows error texts (pt-BR) and the errno mapping.
#include "platform/win/errors.h"

#include <cerrno>

namespace platform::win {

std::optional<std::string> system_error_text(ErrorCode code) {
  const char* text = nullptr;
  switch (code) {
    case 0: text = "A operação foi concluída com êxito."; break;
    case 1: text = "Função incorreta."; break;
    case 2: text = "O sistema não pode encontrar o arquivo especificado."; break;
    case 3: text = "O sistema não pode encontrar o caminho especificado."; break;
    case 4: text = "O sistema não pode abrir o arquivo."; break;
    case 5: text = "Acesso negado."; break;
    case 6: text = "O identificador é inválido."; break;
    case 8: text = "Não há armazenamento suficiente disponível para processar este comando."; break;
    case 13: text = "Os dados são inválidos."; break;
    case 14: text = "Não há armazenamento suficiente disponível para concluir esta operação."; break;
    case 15: text = "O sistema não pode encontrar a unidade especificada."; break;
    case 16: text = "O diretório não pode ser removido."; break;
    case 17: text = "O sistema não pode mover o arquivo para uma unidade de disco diferente."; break;
    case 18: text = "Não há mais arquivos."; break;
    case 19: text = "A mídia está protegida contra gravação."; break;
    case 21: text = "O dispositivo não está pronto."; break;
    case 31: text = "Um dispositivo conectado ao sistema não está funcionando."; break;
    case 32:
      text = "O processo não pode acessar o arquivo porque ele está sendo usado por outro "
             "processo.";
      break;
    case 33:
      text = "O processo não pode acessar o arquivo porque outro processo bloqueou uma parte do "
             "arquivo.";
      break;
    case 38: text = "Fim do arquivo alcançado."; break;
    case 39: text = "O disco está cheio."; break;
    case 50: text = "Não há suporte para a solicitação."; break;
    case 80: text = "O arquivo existe."; break;
    case 87: text = "O parâmetro está incorreto."; break;
    case 109: text = "O pipe foi finalizado."; break;
    case 112: text = "Não há espaço suficiente no disco."; break;
    case 122: text = "A área de dados passada para uma chamada do sistema é muito pequena."; break;
    case 123:
      text = "A sintaxe do nome do arquivo, do nome do diretório ou do rótulo do volume está "
             "incorreta.";
      break;
    case 145: text = "O diretório não está vazio."; break;
    case 161: text = "O caminho especificado é inválido."; break;
    case 170: text = "O recurso solicitado está em uso."; break;
    case 183: text = "Não é possível criar um arquivo já existente."; break;
    case 193: text = "%1 não é um aplicativo Win32 válido."; break;
    case 206: text = "O nome do arquivo ou a extensão é muito grande."; break;
    case 258: text = "Tempo limite de espera esgotado."; break;
    case 267: text = "O nome do diretório é inválido."; break;
    case 288: text = "Tentativa de liberar mutex não pertencente ao chamador."; break;
    case 1015: text = "O Registro está danificado."; break;
    case 1016: text = "Falha em uma operação de E/S iniciada pelo Registro."; break;
    case 1018: text = "Tentativa ilegal de operação em uma chave do Registro marcada para exclusão."; break;
    case 1117: text = "A solicitação não pôde ser executada por causa de um erro de dispositivo de E/S."; break;
    case 1314: text = "O cliente não tem o privilégio necessário."; break;
    case 1460: text = "Esta operação foi encerrada porque o tempo limite expirou."; break;
    case 1630: text = "Não há suporte para o tipo de dados."; break;
    default: return std::nullopt;
  }
  return std::string(text) + "\r\n";
}

ErrorCode from_errno(int err, bool creating_directory) {
  switch (err) {
    case 0: return error_success;
    case ENOENT: return error_file_not_found;
    case ENOTDIR: return error_path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR: return error_access_denied;
    case EEXIST: return creating_directory ? error_already_exists : error_file_exists;
    case ENOTEMPTY: return error_dir_not_empty;
    case EBUSY:
    case ETXTBSY: return error_sharing_violation;
    case EAGAIN: return error_lock_violation;  // EWOULDBLOCK is the same value on Linux
    case EMFILE:
    case ENFILE: return error_too_many_open_files;
    case ENOMEM: return error_not_enough_memory;
    case ENOSPC:
    case EDQUOT: return error_disk_full;
    case EROFS: return error_write_protect;
    case EINVAL: return error_invalid_parameter;
    case ENAMETOOLONG: return error_filename_exced_range;
    case ELOOP: return error_invalid_name;
    case EXDEV: return error_not_same_device;
    case EBADF: return error_invalid_handle;
    case EPIPE: return error_broken_pipe;
    case ETIMEDOUT: return error_timeout;
    case EIO: return error_io_device;
    case ENOEXEC: return error_bad_exe_format;  // a file the system cannot run as a program
    case ENOSYS:
    case EOPNOTSUPP: return error_not_supported;
    default: return error_gen_failure;
  }
}

}  // namespace platform::win
