import { formatTimestamp } from '../lib/pool.js';

export default function BackupModal({ dir, list, error, busy, onExport, onRestore, onClose }) {
  return (
    <>
      <div className="security-title">备份与恢复</div>
      <div className="security-text">你可以导出加密备份，或从应用备份目录恢复历史版本。</div>
      {dir !== '' && (
        <div className="backup-path-row">
          <span className="backup-path-label">存放目录</span>
          <span className="backup-path-val">{dir}</span>
        </div>
      )}
      <div className="btn-row">
        <button type="button" className="btn-save" disabled={busy} onClick={onExport}>
          {busy ? '处理中...' : '导出备份'}
        </button>
        <button type="button" className="btn-cancel" onClick={onClose}>关闭</button>
      </div>
      <div className="err-msg security-err">{error}</div>
      <div className="backup-list">
        {list.length === 0 ? (
          <div className="backup-empty">{busy ? '正在读取备份列表...' : '当前还没有可用备份。'}</div>
        ) : (
          list.map((b) => (
            <div className="backup-item" key={b.path}>
              <div className="backup-meta">
                <span className="backup-name">{b.name}</span>
                <span className="backup-time">{formatTimestamp(b.created_at)}</span>
              </div>
              <button type="button" className="cbtn" disabled={busy} onClick={() => onRestore(b.path)}>恢复</button>
            </div>
          ))
        )}
      </div>
    </>
  );
}
