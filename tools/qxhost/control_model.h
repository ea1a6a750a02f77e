#pragma once
// The reference host's side of the control channel, without windows: a small model of
// patients, images, users, the session and the responsible person, set up line by line, and
// the answer the host gives to each request record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/link_packing.h"
#include "link/link_records.h"

namespace qx::host {

// A patient and an image of the model are the data the control channel's records carry; an
// image's path is its original path (OrgPath) and the path GetImage answers with.
using ModelPatient = link::PatientData;
using ModelImage = link::ImageData;

struct ModelUser {
  std::string Login, Password, Prefix, First, Last, Group;
  std::int32_t Id = 0;
};

// How the host misbehaves when asked something (identification is always answered).
enum class Misbehaviour { None, Silent, Late, WrongCode, Close };

struct Answer {
  std::uint32_t Code = 0;
  std::vector<unsigned char> Bytes;
};

class ControlModel {
 public:
  // One setup line, for example "patient 1001|Ada|Lind" or "version 3.1.1199". False for a line
  // that is not understood.
  bool Apply(const std::string& line);

  const std::string& Title() const { return title_; }
  const std::string& ClassName() const { return class_; }
  Misbehaviour Mode() const { return mode_; }
  unsigned LateMs() const { return lateMs_; }

  // The identification record for the given host window.
  Answer Identification(std::uint32_t window) const;
  // The answer to a request; nothing when the request has no reply. Requests change the model
  // (a shown patient becomes current, an added patient can be found, a login starts a session).
  std::optional<Answer> Handle(std::uint32_t code, const unsigned char* data, std::size_t length);
  // One line describing a request, for the host's log.
  std::string Describe(std::uint32_t code, const unsigned char* data, std::size_t length) const;

 private:
  ModelPatient* FindPatient(const std::string& id);
  const ModelImage* FindImage(const std::string& picture) const;

  std::string title_ = "Quendrix 3";
  std::string class_ = "ThunderRT6MDIForm";
  std::string name_ = "Quendrix 3";
  int major_ = 3, minor_ = 1, revision_ = 1199;
  Misbehaviour mode_ = Misbehaviour::None;
  unsigned lateMs_ = 0;
  std::vector<ModelPatient> patients_;
  std::vector<ModelImage> images_;
  std::vector<ModelUser> users_;
  std::string current_;
  std::string selected_;
  std::size_t loggedInIndex_ = 0;
  bool sessionLoggedIn_ = false;
  std::int16_t sessionRights_ = 0;
  std::string respPerson_;  // "id|type|short|first|last|prefix|contact|email|guid|login"
  int worklistCount_ = 0;
};

}  // namespace qx::host
