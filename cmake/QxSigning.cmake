# Signing (Authenticode) of what the kit ships, with osslsigncode (scripts/sign.sh).
#
# Every build signs: with the maker's certificate when QX_SIGN_CERT (a PKCS#12 file) and
# QX_SIGN_PASS are set in the build's environment, otherwise with a throw-away test signer made
# in the build tree (scripts/make-test-signer.sh), so the step and its test run every time.
#
# qx_sign(TARGET)
#   Signs TARGET's file in place after every link.
# QX_SIGN_COMMAND
#   The command that signs the file given after it (the setup program uses it for itself and
#   for its uninstaller).
find_program(QX_OSSLSIGNCODE osslsigncode)
find_program(QX_OPENSSL openssl)
if(NOT QX_OSSLSIGNCODE OR NOT QX_OPENSSL)
  message(FATAL_ERROR "osslsigncode or openssl not found (scripts/prereqs.sh installs them)")
endif()

set(QX_TEST_SIGNER_DIR ${CMAKE_BINARY_DIR}/signing)
add_custom_command(OUTPUT ${QX_TEST_SIGNER_DIR}/signer.p12 ${QX_TEST_SIGNER_DIR}/ca.pem
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-test-signer.sh ${QX_TEST_SIGNER_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-test-signer.sh
  COMMENT "Throw-away test signer"
  VERBATIM)
add_custom_target(qx_test_signer DEPENDS ${QX_TEST_SIGNER_DIR}/signer.p12)
set(QX_SIGN_COMMAND ${CMAKE_SOURCE_DIR}/scripts/sign.sh ${QX_TEST_SIGNER_DIR})

function(qx_sign target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${QX_SIGN_COMMAND} $<TARGET_FILE:${target}>
    COMMENT "Signing ${target}"
    VERBATIM)
  add_dependencies(${target} qx_test_signer)
endfunction()
